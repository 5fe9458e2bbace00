// The MD5 message digest of RFC 1321. A context belongs to one computation on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class MD5 {
public:
    MD5() { Init(); }

    void Init();
    void Update(const void* data, size_t length);
    // Pads, appends the bit count and writes the digest; later updates are ignored.
    void Final();
    // The 16 digest bytes; valid after Final.
    const uint8_t* Digest() const { return m_digest; }

private:
    // Runs the block function over count consecutive 64-byte blocks.
    void Transform(const uint8_t* blocks, size_t count);

    uint32_t m_state[4];
    uint32_t m_count[2];
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
    bool m_finalised;
};
