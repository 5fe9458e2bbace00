// The owning list of manifest groups.
#include "framework/assets/ManifestGroup.h"

// Groups are held through pointers, so one obtained from Get stays valid while later appends grow
// the vector.
void ManifestGroupList::Append(std::unique_ptr<ManifestGroup> group)
{
    m_groups.push_back(std::move(group));
}

ManifestGroup* ManifestGroupList::Get(int32_t index) const
{
    return m_groups[static_cast<size_t>(index)].get();
}

int32_t ManifestGroupList::Size() const
{
    return static_cast<int32_t>(m_groups.size());
}
