// Header operations of framed messages against hand-worked header bytes.
#include "net/Message.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

#include <new>

using CKest::Message;

TEST(MessageHeader, ConstructorWritesLengthTypeAndEndOfBatch)
{
    // The header is two little-endian 16-bit words: the length with 0x8000 for end of batch, then
    // the signed type. Length 400 is 0x0190, with the flag 0x8190, so the bytes are 90 81.
    struct Case { int16_t type; uint16_t length; const char* header; };
    const Case cases[] = {
        {-5, 4, "04 80 fb ff"},
        {5, 400, "90 81 05 00"},
        {-1, 168, "a8 80 ff ff"},
        {12, 4096, "00 90 0c 00"},
        {0x7fff, 16383, "ff bf ff 7f"},
        {-32768, 20, "14 80 00 80"},
    };
    for (const Case& c : cases) {
        CKest::MessageArea area;
        // Built in place so that the header can be read back as raw bytes from the area.
        Message* m = new (area.bytes) Message(c.type, c.length);
        EXPECT_EQ(ToHex(Bytes(area.bytes, area.bytes + 4)), c.header) << c.length;
        EXPECT_EQ(m->GetLength(), c.length);
        EXPECT_EQ(m->GetType(), c.type);
        EXPECT_TRUE(m->IsEndOfBatch());
        EXPECT_FALSE(m->IsCompressed());
    }
}

TEST(MessageHeader, FlagsAndLengthAreIndependent)
{
    CKest::MessageArea area;
    Message& m = *new (area.bytes) Message(7, 100);
    // Init with false clears the end-of-batch bit that the constructor had set.
    m.Init(7, 100, false);
    EXPECT_EQ(ToHex(Bytes(area.bytes, area.bytes + 4)), "64 00 07 00");
    m.SetCompressed(true);
    EXPECT_EQ(ToHex(Bytes(area.bytes, area.bytes + 4)), "64 40 07 00");
    // Changing the length must leave the two top bits alone, and setting a flag must leave the
    // length alone.
    m.SetLength(4096);
    EXPECT_EQ(m.GetLength(), 4096);
    EXPECT_TRUE(m.IsCompressed());
    EXPECT_FALSE(m.IsEndOfBatch());
    m.Init(7, 4096, true);
    m.SetCompressed(true);
    m.SetLength(9);
    // 0xC000 | 9 is 0xC009: nothing of the old length 4096 remains in the low bits.
    EXPECT_EQ(ToHex(Bytes(area.bytes, area.bytes + 4)), "09 c0 07 00");
    m.SetCompressed(false);
    EXPECT_EQ(ToHex(Bytes(area.bytes, area.bytes + 4)), "09 80 07 00");
}

TEST(MessageHeader, CloneCopiesExactlyTheLength)
{
    // The message is 9 bytes long and two foreign bytes follow it; the copy must stop at the
    // length in the header.
    Bytes raw = Concat(PlainMessage(3, Hex("01 02 03 04 05")), Hex("ee ee"));
    const Message& m = *reinterpret_cast<const Message*>(raw.data());
    auto copy = m.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(MessageBytes(*copy), PlainMessage(3, Hex("01 02 03 04 05")));
    // The copy has storage of its own and can outlive raw.
    EXPECT_NE(copy->Bytes(), raw.data());
}

TEST(MessageHeader, FromBytesRefusesLessThanAHeader)
{
    const Bytes raw = Hex("04 80 fb ff");
    // Three bytes cannot hold a header, so the result is empty; four are enough for a message
    // without a body.
    EXPECT_FALSE(Message::FromBytes(raw.data(), 3));
    auto m = Message::FromBytes(raw.data(), 4);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetType(), -5);
}

TEST(MessageHeader, ClearBodyZeroesOnlyTheBody)
{
    // The byte after the 7-byte message must survive, and so must the header.
    Bytes raw = Concat(PlainMessage(3, Hex("01 02 03")), Hex("ee"));
    reinterpret_cast<Message*>(raw.data())->ClearBody();
    EXPECT_EQ(ToHex(raw), "07 80 03 00 00 00 00 ee");
}
