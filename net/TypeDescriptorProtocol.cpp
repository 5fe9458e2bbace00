// Static descriptors of the descriptor messages and their element structs, and the
// type-descriptor protocol class.
#include "net/TypeDescriptorProtocol.h"

#include "net/TypeDescriptorMessages.h"

#include <new>

namespace {

// Builds the descriptors of the three messages that describe a protocol, each once, and serves
// them through the protocol class. GetTypeDescriptorProtocolDescriptor pulls in the message
// layouts, and these pull in the element structs they embed, so construction runs from the inside
// out on first use. Function-local statics give that order and make a first call from several
// threads safe. The offsets are written by hand and have to match the packed structs in the
// message header.
constexpr uint32_t kTypeDescriptorProtocolId = 0xe9e5f4fd;
constexpr u128 kTypeDescriptorVersionId = {{0x782b3c7a, 0x9d3e9226, 0xfe50fc21, 0xe1ab7727}};

StructDescriptorPtr String16()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x8b721bb9, 0xf018526a, 0xf73d7058, 0x6990f0ca}}, "string16", 17,
        {MakeField(FieldKindChar, "983cc1f95963", 0, 17)});
    return d;
}

StructDescriptorPtr String64()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0xb2050d64, 0xd77c0412, 0x69698e6d, 0xb81e8f2c}}, "string64", 65,
        {MakeField(FieldKindChar, "983cc1f95963", 0, 65)});
    return d;
}

// The field count is in elements, not bytes: four u32 values make the stated 16 bytes.
StructDescriptorPtr ProtocolVersionId()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x1f16ec61, 0xef605fa1, 0x8f8cb84f, 0x6292b178}}, "ProtocolVersionID", 16,
        {MakeField(FieldKindU32, "7cf30464b288", 0, 4)});
    return d;
}

StructDescriptorPtr StructDescriptorId()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0xb762f1dd, 0x3d30a051, 0x1d0b6ffb, 0x845b27af}}, "StructDescriptorID", 16,
        {MakeField(FieldKindU32, "7cf30464b288", 0, 4)});
    return d;
}

// Offsets start at 4, behind the message header. The 17-byte id spans 8 to 25 and the last field
// ends at 37 + 4 = 41, the stated size. The static_assert beside the struct covers only that
// total, so a reordered field also needs its offset changed here.
StructDescriptorPtr FieldDescriptorMessageLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x20c59a30, 0x2dc0b853, 0x720537cb, 0x92e7b226}}, "FieldDescriptorMessage", 41,
        {MakeField(FieldKindS32, "61b4a7e19449", 4, 1),
         MakeField(FieldKindStruct, "2c9b5be5a9c2", 8, 1, String16()),
         MakeField(FieldKindU32, "358428ec9461", 25, 1),
         MakeField(FieldKindU32, "8572c2ede537", 29, 1),
         MakeField(FieldKindS32, "0e46f3aad640", 33, 1),
         MakeField(FieldKindU32, "bb30a09be794", 37, 1)});
    return d;
}

// The 16-byte id spans 8 to 24 and the 65-byte name 24 to 89, so the last two integers sit at odd
// offsets. That holds only while the struct is packed to one byte.
StructDescriptorPtr StructDescriptorMessageLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0xcb9f926c, 0x024c6cc4, 0x9fb72bc1, 0x3064b3a9}}, "StructDescriptorMessage", 97,
        {MakeField(FieldKindS32, "5d9fac63a360", 4, 1),
         MakeField(FieldKindStruct, "02aa45bbddd9", 8, 1, StructDescriptorId()),
         MakeField(FieldKindStruct, "2c9b5be5a9c2", 24, 1, String64()),
         MakeField(FieldKindU32, "493dc7cff434", 89, 1),
         MakeField(FieldKindU32, "6eb07cece826", 93, 1)});
    return d;
}

StructDescriptorPtr ProtocolDescriptorMessageLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0xdca18ee9, 0xa4c0eb8a, 0xe4319b6d, 0x76d38a3e}}, "ProtocolDescriptorMessage", 32,
        {MakeField(FieldKindStruct, "b20e54d9cafd", 4, 1, ProtocolVersionId()),
         MakeField(FieldKindU32, "323fb642e392", 20, 1),
         MakeField(FieldKindU32, "b0207ccc6c42", 24, 1),
         MakeField(FieldKindU32, "e55cdae6f5a2", 28, 1)});
    return d;
}

} // namespace

const ProtocolDescriptor& GetTypeDescriptorProtocolDescriptor()
{
    // A further message type needs an entry here, a case in PrepareOwnMessage and, if its number
    // is above 5, a new result from GetMaxMessageType.
    static const ProtocolDescriptor d{
        kTypeDescriptorVersionId,
        {{FieldDescriptorMessageType, FieldDescriptorMessageLayout()},
         {StructDescriptorMessageType, StructDescriptorMessageLayout()},
         {ProtocolDescriptorMessageType, ProtocolDescriptorMessageLayout()}}};
    return d;
}

TypeDescriptorMessageProtocol& GetTypeDescriptorMessageProtocol()
{
    static TypeDescriptorMessageProtocol protocol;
    return protocol;
}

const ProtocolDescriptor& TypeDescriptorMessageProtocol::GetProtocolDescriptor() const
{
    return GetTypeDescriptorProtocolDescriptor();
}

uint32_t TypeDescriptorMessageProtocol::GetProtocolID() const
{
    return kTypeDescriptorProtocolId;
}

int32_t TypeDescriptorMessageProtocol::GetMaxMessageType() const
{
    return ProtocolDescriptorMessageType;
}

std::string TypeDescriptorMessageProtocol::GetProtocolName() const
{
    return "TypeDescriptorMessage";
}

std::unique_ptr<ProtocolRegistry>& TypeDescriptorMessageProtocol::Registry() const
{
    // One pointer for all instances of the class, null at first; the reference lets the caller
    // fill it in place.
    static std::unique_ptr<ProtocolRegistry> registry;
    return registry;
}

bool TypeDescriptorMessageProtocol::PrepareOwnMessage(int32_t type,
                                                      CKest::MessageArea& output) const
{
    switch (type) {
    case FieldDescriptorMessageType:
        // The message is built in the caller's buffer, which must hold at least 97 bytes for the
        // largest of the three.
        new (output.bytes) FieldDescriptorMessage();
        return true;
    case StructDescriptorMessageType:
        new (output.bytes) StructDescriptorMessage();
        return true;
    case ProtocolDescriptorMessageType:
        new (output.bytes) ProtocolDescriptorMessage();
        return true;
    default:
        // The buffer is left as it was, so the result has to be checked before the message is
        // read.
        return false;
    }
}
