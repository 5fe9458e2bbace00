// Registration and look-up of protocol versions; the first registration of an id stays.
#include "net/ProtocolRegistry.h"

void ProtocolRegistry::Register(const ProtocolDescriptor& descriptor)
{
    m_versions.emplace(descriptor.versionId, descriptor);
}

const ProtocolDescriptor* ProtocolRegistry::Find(const u128& versionId) const
{
    auto it = m_versions.find(versionId);
    return it == m_versions.end() ? nullptr : &it->second;
}
