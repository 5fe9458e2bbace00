// MD5 after RFC 1321: buffering, padding and the bit count here; the block function is the
// cross-built libcrypto's, whose assembly is faster than a C core (see tools/asset_bench).
#include "framework/assets/MD5.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <cstring>

namespace {

// Computes an MD5 digest over data that arrives in pieces of varying length. Update gathers bytes
// in a 64-byte buffer and sends full blocks to Transform, while the bit count also tells how full
// the buffer is. Final feeds the padding and the length through Update itself, then stores the
// state low byte first. Init must run again before a finalised context can take new data.
inline void StoreWord(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

}  // namespace

void MD5::Init()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = 0;
    m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof(m_buffer));
    std::memset(m_digest, 0, sizeof(m_digest));
    m_finalised = false;
}

void MD5::Transform(const uint8_t* blocks, size_t count)
{
    if (count == 0) {
        return;
    }
    // Whole blocks into a context with an empty buffer all go through the block function in
    // one call and leave the buffer empty, so the state afterwards is the blocks' alone.
    MD5_CTX context;
    std::memset(&context, 0, sizeof(context));
    context.A = m_state[0];
    context.B = m_state[1];
    context.C = m_state[2];
    context.D = m_state[3];
    MD5_Update(&context, blocks, 64 * count);
    m_state[0] = context.A;
    m_state[1] = context.B;
    m_state[2] = context.C;
    m_state[3] = context.D;
}

void MD5::Update(const void* data, size_t length)
{
    if (m_finalised || length == 0) {
        return;
    }
    const uint8_t* input = static_cast<const uint8_t*>(data);
    // Bits divided by 8, modulo 64, give the bytes waiting in the buffer.
    size_t index = (m_count[0] >> 3) & 0x3F;
    const uint64_t bits = (uint64_t(m_count[1]) << 32 | m_count[0]) + (uint64_t(length) << 3);
    m_count[0] = uint32_t(bits);
    m_count[1] = uint32_t(bits >> 32);

    const size_t room = 64 - index;
    size_t done = 0;
    // With 10 bytes waiting and 200 arriving, 54 fill the buffer, two blocks (128 bytes) are
    // hashed straight from the input and 18 are kept.
    if (length >= room) {
        std::memcpy(m_buffer + index, input, room);
        Transform(m_buffer, 1);
        const size_t blocks = (length - room) / 64;
        Transform(input + room, blocks);
        done = room + 64 * blocks;
        index = 0;
    }
    std::memcpy(m_buffer + index, input + done, length - done);
}

void MD5::Final()
{
    if (m_finalised) {
        return;
    }
    uint8_t bits[8];
    // The count is saved first because the padding passes through Update and would raise it.
    StoreWord(bits, m_count[0]);
    StoreWord(bits + 4, m_count[1]);
    static const uint8_t padding[64] = {0x80};
    const size_t index = (m_count[0] >> 3) & 0x3F;
    // Padding stops 8 bytes short of a block end. Index 3 takes 53 bytes; index 60 has no room
    // left for the count and takes 60, running into a further block.
    Update(padding, index < 56 ? 56 - index : 120 - index);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        StoreWord(m_digest + 4 * i, m_state[i]);
    }
    // Set last, as Update ignores its input once this is true.
    m_finalised = true;
}
