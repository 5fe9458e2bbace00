// The parsed manifest: its groups in the order they end in the document, each with archive
// name (empty for loose program files), name, optional flag and sorted file names. The
// launcher owns the list and fills it once on the main thread; afterwards every thread reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ManifestGroup {
    std::string archive;
    std::string name;
    bool optional = false;
    std::set<std::string> files;
};

class ManifestGroupList {
public:
    ManifestGroupList() = default;
    ManifestGroupList(const ManifestGroupList&) = delete;
    ManifestGroupList& operator=(const ManifestGroupList&) = delete;

    void Append(std::unique_ptr<ManifestGroup> group);
    // 0 <= index < Size().
    ManifestGroup* Get(int32_t index) const;
    int32_t Size() const;

private:
    std::vector<std::unique_ptr<ManifestGroup>> m_groups;
};
