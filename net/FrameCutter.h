// Cuts whole messages from the front of a receive buffer; called by the connection layer
// on the thread that owns the buffer.
#pragma once

#include "net/Message.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum class FrameResult
{
    Incomplete, // no whole message buffered yet
    Complete,   // one message was taken off the front
    Invalid     // the length field is below 4 or above 4096: close the connection
};

// Looks at the first fill bytes of buffer. On Complete, message holds a copy of the first
// message and the remaining bytes have moved to the front (fill reduced); otherwise the
// buffer, fill and message are left unchanged.
FrameResult CutFrame(uint8_t* buffer, size_t& fill, std::shared_ptr<CKest::Message>& message);
