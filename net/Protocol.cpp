// The parts of IProtocol that both protocol classes share: look-ups in the own
// descriptor, the registry and the conversion of a message between two versions.
#include "net/Protocol.h"

#include "net/StructConversion.h"

#include <cstring>

using CKest::Message;
using CKest::MessageArea;

u128 IProtocol::GetProtocolVersionID() const
{
    return GetProtocolDescriptor().versionId;
}

StructDescriptorPtr IProtocol::FindType(int32_t type) const
{
    const auto& types = GetProtocolDescriptor().messageTypes;
    auto it = types.find(int32_t(uint16_t(type)));
    return it == types.end() ? nullptr : it->second;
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

namespace {

StructDescriptorPtr FindVersionType(const ProtocolDescriptor& version, int16_t type)
{
    auto it = version.messageTypes.find(int32_t(uint16_t(type)));
    return it == version.messageTypes.end() ? nullptr : it->second;
}

} // namespace

ConvertResult IProtocol::ConvertMessage(const Message& message, const u128& from,
                                        const u128& to, MessageArea& output) const
{
    if (from == to)
        return ConvertResultNoConversion;
    const auto& registry = Registry();
    if (!registry)
        return ConvertResultNoRegistry;

    const ProtocolDescriptor* fromVersion = registry->Find(from);
    if (!fromVersion)
        return ConvertResultUnknownVersion;
    StructDescriptorPtr fromType = FindVersionType(*fromVersion, message.GetType());
    if (!fromType)
        return ConvertResultUnknownType;
    const ProtocolDescriptor* toVersion = registry->Find(to);
    if (!toVersion)
        return ConvertResultUnknownVersion;
    StructDescriptorPtr toType = FindVersionType(*toVersion, message.GetType());
    if (!toType)
        return ConvertResultUnknownType;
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
