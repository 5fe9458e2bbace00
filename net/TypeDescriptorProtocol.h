// The type-descriptor protocol: the three descriptor messages with their static
// descriptors. Its one instance is stateless; descriptors are built on first use.
#pragma once

#include "net/Protocol.h"

class TypeDescriptorMessageProtocol : public IProtocol
{
public:
    const ProtocolDescriptor& GetProtocolDescriptor() const override;
    uint32_t GetProtocolID() const override;
    int32_t GetMaxMessageType() const override;
    std::string GetProtocolName() const override;

protected:
    std::unique_ptr<ProtocolRegistry>& Registry() const override;
    bool PrepareOwnMessage(int32_t type, CKest::MessageArea& output) const override;
};

const ProtocolDescriptor& GetTypeDescriptorProtocolDescriptor();
TypeDescriptorMessageProtocol& GetTypeDescriptorMessageProtocol();
