// Turns a protocol descriptor into the descriptor messages that describe it to a server;
// stateless, called on the connection's thread.
#pragma once

#include "net/Message.h"
#include "net/TypeDescriptor.h"

#include <memory>
#include <vector>

// The protocol message, then each struct message followed by its field messages:
// message types in ascending order, then nested structs breadth-first as first met.
std::vector<std::shared_ptr<CKest::Message>> BuildDescriptorMessages(
    const ProtocolDescriptor& protocol);
