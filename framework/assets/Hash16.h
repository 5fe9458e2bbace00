// An MD5 digest as 16 raw bytes; all zero means no digest. Plain value, any thread.
#pragma once

#include <cstdint>
#include <cstring>

struct Hash16 {
    uint8_t bytes[16];

    bool IsZero() const
    {
        for (uint8_t b : bytes) {
            if (b != 0) {
                return false;
            }
        }
        return true;
    }
    void Clear() { std::memset(bytes, 0, sizeof(bytes)); }

    bool operator==(const Hash16& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
    bool operator!=(const Hash16& other) const { return !(*this == other); }
    bool operator<(const Hash16& other) const { return std::memcmp(bytes, other.bytes, 16) < 0; }
};

static_assert(sizeof(Hash16) == 16, "Hash16 is stored and sent as 16 bytes");
