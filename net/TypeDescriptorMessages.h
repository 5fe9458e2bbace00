// Wire layouts of the three descriptor messages by which a client describes a protocol
// version to a server. Plain data built and read on the connection's thread.
#pragma once

#include "net/Message.h"
#include "net/TypeDescriptor.h"

#include <cstdint>

enum TypeDescriptorMessageType : int16_t
{
    FieldDescriptorMessageType = 3,
    StructDescriptorMessageType = 4,
    ProtocolDescriptorMessageType = 5
};

#pragma pack(push, 1)
struct FieldDescriptorMessage : CKest::Message
{
    FieldDescriptorMessage();

    int32_t kind;
    char fieldId[17];
    uint32_t offset;
    uint32_t count;
    int32_t countFieldIndex;
    // Index of the element struct in the described sequence; 0 for non-struct fields.
    uint32_t elementIndex;
};

struct StructDescriptorMessage : CKest::Message
{
    StructDescriptorMessage();

    // Message type of the struct, or -1 for a nested struct.
    int32_t messageType;
    u128 structId;
    char name[65];
    uint32_t size;
    uint32_t fieldCount;
};

struct ProtocolDescriptorMessage : CKest::Message
{
    ProtocolDescriptorMessage();

    u128 versionId;
    uint32_t messageTypeCount;
    uint32_t structCount;
    // Descriptor messages in the whole sequence, this one included.
    uint32_t messageCount;
};
#pragma pack(pop)

static_assert(sizeof(FieldDescriptorMessage) == 41, "field descriptor message layout");
static_assert(sizeof(StructDescriptorMessage) == 97, "struct descriptor message layout");
static_assert(sizeof(ProtocolDescriptorMessage) == 32, "protocol descriptor message layout");
