// Byte-string helpers shared by the messaging tests: hexadecimal literals and message
// blocks built from a header word, a type and a body.
#pragma once

#include "net/Message.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "41 41 ff" -> {0x41, 0x41, 0xff}; blanks are ignored.
inline Bytes Hex(const std::string& text)
{
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A whole message: header word (length plus flag bits), type, body.
inline Bytes RawMessage(uint16_t word, int16_t type, const Bytes& body)
{
    Bytes out{uint8_t(word & 0xFF), uint8_t(word >> 8), uint8_t(uint16_t(type) & 0xFF),
              uint8_t(uint16_t(type) >> 8)};
    return Concat(out, body);
}

// An uncompressed end-of-batch message around body.
inline Bytes PlainMessage(int16_t type, const Bytes& body)
{
    return RawMessage(uint16_t(0x8000 | (4 + body.size())), type, body);
}

inline Bytes MessageBytes(const CKest::Message& message)
{
    return Bytes(message.Bytes(), message.Bytes() + message.GetLength());
}

inline std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
