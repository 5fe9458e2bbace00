// Header operations and copies of framed messages.
#include "net/Message.h"

#include <cstring>

namespace CKest {

// Packs a message's length and two flags into one 16-bit header word and makes heap copies of
// whole messages. SetLength and SetCompressed change only their own bits of that word. Clone goes
// through FromBytes, whose blocks free themselves with their last owner.
Message::Message(int16_t type, uint16_t length)
{
    Init(type, length, true);
}

void Message::Init(int16_t type, uint16_t length, bool endOfBatch)
{
    // Length 20 with end of batch set gives 0x8014; a length above 0x3FFF loses its high bits.
    m_lengthAndFlags = static_cast<uint16_t>((length & kMessageLengthMask)
                                             | (endOfBatch ? kMessageEndOfBatchBit : 0));
    m_type = type;
}

std::shared_ptr<Message> Message::Clone() const
{
    return FromBytes(Bytes(), GetLength());
}

std::shared_ptr<Message> Message::FromBytes(const uint8_t* data, size_t length)
{
    if (length < kMessageHeaderSize)
        return nullptr;
    uint8_t* block = new uint8_t[length];
    std::memcpy(block, data, length);
    // The block was allocated as a byte array, so the deleter must release it as one.
    return std::shared_ptr<Message>(reinterpret_cast<Message*>(block),
                                    [](Message* message) { delete[] message->Bytes(); });
}

void Message::SetCompressed(bool compressed)
{
    if (compressed)
        m_lengthAndFlags = static_cast<uint16_t>(m_lengthAndFlags | kMessageCompressedBit);
    else
        m_lengthAndFlags = static_cast<uint16_t>(m_lengthAndFlags & ~kMessageCompressedBit);
}

void Message::SetLength(uint16_t length)
{
    m_lengthAndFlags = static_cast<uint16_t>((m_lengthAndFlags & ~kMessageLengthMask)
                                             | (length & kMessageLengthMask));
}

void Message::ClearBody()
{
    // For a length below four the subtraction would go negative and become a huge size.
    if (GetLength() > kMessageHeaderSize)
        std::memset(Bytes() + kMessageHeaderSize, 0, GetLength() - kMessageHeaderSize);
}

} // namespace CKest
