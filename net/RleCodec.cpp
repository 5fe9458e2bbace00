// Run-length encoder and expander of message bodies; both run in one pass over the body
// into the codec's fixed areas, without allocation.
#include "net/RleCodec.h"

#include <cstring>

using CKest::Message;
using CKest::kMaxMessageLength;
using CKest::kMessageHeaderSize;

// Shortens runs in message bodies: a byte equal to the one before it is followed by a count of
// further repeats, so body 5 5 5 5 becomes 5 5 2. RleCompress and RleExpand must step "previous"
// identically, or counts and literals would be confused. Both leave the input untouched and patch
// length and compressed bit in a copied header, which keeps type and end of batch.
const Message& RleCompress(RleCodec& codec, const Message& message)
{
    const size_t length = message.GetLength();
    if (length <= kMessageHeaderSize || length > kMaxMessageLength)
        return message;

    const uint8_t* in = message.Bytes();
    uint8_t* out = codec.m_compressed;
    std::memcpy(out, in, kMessageHeaderSize);

    size_t i = kMessageHeaderSize;
    size_t o = kMessageHeaderSize;
    // Starting at zero means even a first body byte of 0 counts as a repeat and takes a count.
    uint8_t previous = 0;
    // Each step writes at most three bytes; stop once the output is no shorter.
    while (i < length && o < length) {
        const uint8_t b = in[i++];
        out[o++] = b;
        // A repeat in the very last position gets no count; the expander expects none there.
        if (b != previous || i >= length) {
            previous = b;
            continue;
        }
        uint8_t count = 0;
        while (i < length && in[i] == b && count < 255) {
            ++count;
            ++i;
        }
        out[o++] = count;
        // The byte that ended the run differs from it, so it is written as a literal at once.
        // After a full count of 255 the run may go on: 300 zeros become 0 255 0 43.
        if (i < length && count < 255) {
            previous = in[i++];
            out[o++] = previous;
        }
    }
    if (i < length || o >= length)
        return message;

    Message& result = *reinterpret_cast<Message*>(out);
    result.SetLength(static_cast<uint16_t>(o));
    result.SetCompressed(true);
    return result;
}

const Message* RleExpand(RleCodec& codec, const Message& message)
{
    if (!message.IsCompressed())
        return &message;

    const size_t length = message.GetLength();
    const uint8_t* in = message.Bytes();
    uint8_t* out = codec.m_expanded;
    if (length < kMessageHeaderSize)
        return nullptr;
    std::memcpy(out, in, kMessageHeaderSize);

    size_t i = kMessageHeaderSize;
    size_t o = kMessageHeaderSize;
    uint8_t previous = 0;
    while (i < length) {
        const uint8_t b = in[i++];
        if (o >= kMaxMessageLength)
            return nullptr;
        out[o++] = b;
        // The count excludes the two equal bytes already written; at the end of input the byte
        // stands alone.
        if (b == previous && i < length) {
            const size_t count = in[i++];
            // Checked before the fill, so a count can never write past the 4096-byte area.
            if (o + count > kMaxMessageLength)
                return nullptr;
            std::memset(out + o, b, count);
            o += count;
        }
        previous = b;
    }

    Message& result = *reinterpret_cast<Message*>(out);
    result.SetLength(static_cast<uint16_t>(o));
    result.SetCompressed(false);
    return &result;
}
