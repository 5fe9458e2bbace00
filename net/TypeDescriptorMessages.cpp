// Constructors of the descriptor messages: header written, body zeroed.
#include "net/TypeDescriptorMessages.h"

// Each constructor hands the base its own type and its full packed size, header included, before
// zeroing, so the fields stay zero until a sender fills them.
FieldDescriptorMessage::FieldDescriptorMessage()
    : Message(FieldDescriptorMessageType, sizeof(FieldDescriptorMessage))
{
    ClearBody();
}

StructDescriptorMessage::StructDescriptorMessage()
    : Message(StructDescriptorMessageType, sizeof(StructDescriptorMessage))
{
    ClearBody();
}

ProtocolDescriptorMessage::ProtocolDescriptorMessage()
    : Message(ProtocolDescriptorMessageType, sizeof(ProtocolDescriptorMessage))
{
    ClearBody();
}
