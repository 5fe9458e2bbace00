// The versions of one protocol class that conversion knows, by version id. Filled and
// read on the thread that owns the protocol's connection.
#pragma once

#include "net/TypeDescriptor.h"

#include <map>

class ProtocolRegistry
{
public:
    // Inserts under the descriptor's version id unless that id is present already.
    void Register(const ProtocolDescriptor& descriptor);
    // The descriptor of a version, or null.
    const ProtocolDescriptor* Find(const u128& versionId) const;

private:
    std::map<u128, ProtocolDescriptor> m_versions;
};
