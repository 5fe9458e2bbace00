// The parts of IProtocol that both protocol classes share: look-ups in the own
// descriptor, the registry and the conversion of a message between two versions.
#include "net/Protocol.h"

#include "net/StructConversion.h"

#include <cstring>

using CKest::Message;
using CKest::MessageArea;

namespace {

// The layout of a message type, the type read as an unsigned 16-bit value; null if absent.
StructDescriptorPtr FindMessageType(const ProtocolDescriptor& protocol, int32_t type)
{
    auto it = protocol.messageTypes.find(int32_t(uint16_t(type)));
    return it == protocol.messageTypes.end() ? nullptr : it->second;
}

// The layout of a message type in a registered version; null with the reason in failure.
StructDescriptorPtr FindRegisteredType(const ProtocolRegistry& registry, const u128& version,
                                       int32_t type, ConvertResult& failure)
{
    const ProtocolDescriptor* descriptor = registry.Find(version);
    failure = descriptor ? ConvertResultUnknownType : ConvertResultUnknownVersion;
    return descriptor ? FindMessageType(*descriptor, type) : nullptr;
}

} // namespace

u128 IProtocol::GetProtocolVersionID() const
{
    return GetProtocolDescriptor().versionId;
}

StructDescriptorPtr IProtocol::FindType(int32_t type) const
{
    return FindMessageType(GetProtocolDescriptor(), type);
}

bool IProtocol::IsValidMessage(const Message& message) const
{
    StructDescriptorPtr type = FindType(message.GetType());
    return type && type->size == message.GetLength();
}

std::string IProtocol::GetMessageName(int32_t type) const
{
    StructDescriptorPtr descriptor = FindType(type);
    return descriptor ? descriptor->name : "(unknown)";
}

int32_t IProtocol::GetMessageSize(int32_t type) const
{
    StructDescriptorPtr descriptor = FindType(type);
    return descriptor ? descriptor->size : 0;
}

bool IProtocol::IsVersionKnown(const u128& versionId) const
{
    const auto& registry = Registry();
    return registry && registry->Find(versionId) != nullptr;
}

void IProtocol::RegisterProtocolDescriptor(const ProtocolDescriptor& descriptor) const
{
    auto& registry = Registry();
    if (!registry)
        registry = std::make_unique<ProtocolRegistry>();
    registry->Register(descriptor);
}

ConvertResult IProtocol::ConvertMessage(const Message& message, const u128& from,
                                        const u128& to, MessageArea& output) const
{
    if (from == to)
        return ConvertResultNoConversion;
    const auto& registry = Registry();
    if (!registry)
        return ConvertResultNoRegistry;

    ConvertResult failure;
    StructDescriptorPtr fromType = FindRegisteredType(*registry, from, message.GetType(), failure);
    if (!fromType)
        return failure;
    StructDescriptorPtr toType = FindRegisteredType(*registry, to, message.GetType(), failure);
    if (!toType)
        return failure;
    if (fromType->structId == toType->structId)
        return ConvertResultNoConversion;

    // A message shorter than its layout, or a layout that does not fit a message, cannot
    // be converted without reading or writing past the blocks.
    if (message.GetLength() < fromType->size || toType->size < CKest::kMessageHeaderSize
        || toType->size > CKest::kMaxMessageLength)
        return ConvertResultUnknownType;

    const u128 ownVersion = GetProtocolVersionID();
    if (!(to == ownVersion && PrepareOwnMessage(message.GetType(), output))) {
        std::memset(output.bytes, 0, size_t(toType->size));
        output.AsMessage().Init(message.GetType(), uint16_t(toType->size),
                                message.IsEndOfBatch());
    }
    ConvertStruct(message.Bytes(), *fromType, output.bytes, *toType);
    return ConvertResultConverted;
}
