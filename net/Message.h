// One framed message of the logging connection: a four-byte header followed by its body,
// as one contiguous block of exactly its length. Plain data, used on any one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CKest {

inline constexpr uint16_t kMessageHeaderSize = 4;
// Longest message a receiver takes, header included.
inline constexpr uint16_t kMaxMessageLength = 4096;
inline constexpr uint16_t kMessageLengthMask = 0x3FFF;
inline constexpr uint16_t kMessageCompressedBit = 0x4000;
inline constexpr uint16_t kMessageEndOfBatchBit = 0x8000;

#pragma pack(push, 1)
// The header of a message; the body follows it in the same block. Layouts of message
// types derive from it and add their fields in wire order (little-endian, packed).
class Message
{
public:
    // Header with the given type and length, end of batch set, not compressed.
    Message(int16_t type, uint16_t length);

    void Init(int16_t type, uint16_t length, bool endOfBatch);
    // A new block of exactly GetLength() bytes holding a copy of this message.
    std::shared_ptr<Message> Clone() const;
    // A new message block holding a copy of length bytes; null for length below 4.
    static std::shared_ptr<Message> FromBytes(const uint8_t* data, size_t length);

    uint16_t GetLength() const { return m_lengthAndFlags & kMessageLengthMask; }
    int16_t GetType() const { return m_type; }
    bool IsCompressed() const { return (m_lengthAndFlags & kMessageCompressedBit) != 0; }
    bool IsEndOfBatch() const { return (m_lengthAndFlags & kMessageEndOfBatchBit) != 0; }
    void SetCompressed(bool compressed);
    void SetLength(uint16_t length);
    // Zeroes the GetLength() - 4 body bytes that follow the header.
    void ClearBody();

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

private:
    uint16_t m_lengthAndFlags;
    int16_t m_type;
};
#pragma pack(pop)

static_assert(sizeof(Message) == kMessageHeaderSize, "message header is four bytes");

// Storage for one message of up to the largest length, aligned for any layout.
struct alignas(8) MessageArea
{
    uint8_t bytes[kMaxMessageLength];

    Message& AsMessage() { return *reinterpret_cast<Message*>(bytes); }
    const Message& AsMessage() const { return *reinterpret_cast<const Message*>(bytes); }
};

} // namespace CKest
