// Receiver-side framing: header length check, then one whole message or nothing.
#include "net/FrameCutter.h"

#include <cstring>

using CKest::Message;

// Reads the length from the header's little-endian first word and takes that many bytes off the
// front, one message per call.
FrameResult CutFrame(uint8_t* buffer, size_t& fill, std::shared_ptr<Message>& message)
{
    if (fill < CKest::kMessageHeaderSize)
        return FrameResult::Incomplete;
    const uint16_t word = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
    const size_t length = word & CKest::kMessageLengthMask;
    if (length < CKest::kMessageHeaderSize || length > CKest::kMaxMessageLength)
        return FrameResult::Invalid;
    if (fill < length)
        return FrameResult::Incomplete;

    message = Message::FromBytes(buffer, length);
    // The ranges may overlap, hence memmove: with fill 100 and length 40, 60 bytes move down.
    std::memmove(buffer, buffer + length, fill - length);
    fill -= length;
    return FrameResult::Complete;
}
