// The interface through which the connection layer sees the protocol of a connection,
// and the version conversion both protocol classes share. Protocol objects are
// stateless singletons; their registries are used on the connection's thread only.
#pragma once

#include "net/Message.h"
#include "net/ProtocolRegistry.h"
#include "net/TypeDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

enum ConvertResult : int32_t
{
    ConvertResultConverted = 0,
    ConvertResultUnknownVersion = 1,
    ConvertResultUnknownType = 2,
    ConvertResultNoConversion = 3,
    ConvertResultNoRegistry = 4
};

class IProtocol
{
public:
    virtual ~IProtocol() = default;
    virtual const ProtocolDescriptor& GetProtocolDescriptor() const = 0;
    virtual u128 GetProtocolVersionID() const;
    virtual uint32_t GetProtocolID() const = 0;
    virtual int32_t GetMaxMessageType() const = 0;
    // Converts a message of version from into output as version to. The message block
    // must hold its GetLength() bytes.
    virtual ConvertResult ConvertMessage(const CKest::Message& message, const u128& from,
                                         const u128& to, CKest::MessageArea& output) const;
    virtual bool IsVersionKnown(const u128& versionId) const;
    virtual void RegisterProtocolDescriptor(const ProtocolDescriptor& descriptor) const;
    // The type is one of the protocol's and the length is that type's size.
    virtual bool IsValidMessage(const CKest::Message& message) const;
    virtual std::string GetMessageName(int32_t type) const;
    virtual int32_t GetMessageSize(int32_t type) const;
    virtual std::string GetProtocolName() const = 0;

protected:
    // The class's registry: absent (null) until a descriptor is registered.
    virtual std::unique_ptr<ProtocolRegistry>& Registry() const = 0;
    // Writes the header of one of the protocol's own types into output and clears its
    // body as the type's own layout does; false for a type the protocol does not define.
    virtual bool PrepareOwnMessage(int32_t type, CKest::MessageArea& output) const = 0;

private:
    StructDescriptorPtr FindType(int32_t type) const;
};
