// Run-length coding of message bodies. An RleCodec is a scratch object on the stack of
// one send or one receive; the messages it returns live in it and die with it.
#pragma once

#include "net/Message.h"

#include <cstdint>

class IProtocol;

// Worst case of the encoding: one and a half times the largest message.
inline constexpr size_t kRleCompressAreaSize = 6144;

class RleCodec
{
public:
    explicit RleCodec(const IProtocol* protocol) : m_protocol(protocol) {}

    RleCodec(const RleCodec&) = delete;
    RleCodec& operator=(const RleCodec&) = delete;

    const IProtocol* Protocol() const { return m_protocol; }

private:
    friend const CKest::Message& RleCompress(RleCodec& codec, const CKest::Message& message);
    friend const CKest::Message* RleExpand(RleCodec& codec, const CKest::Message& message);

    const IProtocol* m_protocol;
    alignas(8) uint8_t m_compressed[kRleCompressAreaSize];
    alignas(8) uint8_t m_expanded[CKest::kMaxMessageLength];
};

// The message to send: the given one when its body does not shrink (or it has none),
// else the compressed copy inside the codec with the compressed bit set. Never fails.
const CKest::Message& RleCompress(RleCodec& codec, const CKest::Message& message);

// An uncompressed message is returned as it is; a compressed one is expanded into the
// codec. Null when the expansion would exceed 4096 bytes. Reads only the message's
// GetLength() bytes.
const CKest::Message* RleExpand(RleCodec& codec, const CKest::Message& message);
