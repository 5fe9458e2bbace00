// Cutting messages out of a receive buffer: pieces of any size, several messages in one
// read, and frame lengths that must close the connection.
#include "net/FrameCutter.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using CKest::Message;

namespace {

// A receive buffer like the connection layer's: appended to, cut from the front.
struct ReceiveBuffer
{
    // Bytes 0 to fill - 1 are valid. Append needs fill + length to stay within the array; the
    // largest content in these tests is 8004 bytes.
    uint8_t bytes[32768];
    size_t fill = 0;

    void Append(const uint8_t* data, size_t length)
    {
        std::memcpy(bytes + fill, data, length);
        fill += length;
    }

    // Cuts until a call returns something other than Complete. That final result goes out through
    // last, so a caller can tell a buffer waiting for more bytes from a broken stream. CutFrame
    // lowers fill itself as it removes a message.
    std::vector<Bytes> CutAll(FrameResult& last)
    {
        std::vector<Bytes> out;
        std::shared_ptr<Message> m;
        while ((last = CutFrame(bytes, fill, m)) == FrameResult::Complete)
            out.push_back(MessageBytes(*m));
        return out;
    }
};

// Lengths 4, 400, 9, 7 and 4096, from a bare header up to the longest frame accepted. The third
// has the compressed flag and no end-of-batch flag; its body must come out as it went in.
std::vector<Bytes> SampleMessages()
{
    return {Hex("04 80 fb ff"), PlainMessage(5, Repeat(0x41, 396)),
            RawMessage(0x4000 | 9, 5, Hex("41 41 ff 41 2a")), PlainMessage(-2, Hex("01 02 03")),
            PlainMessage(10, Repeat(0x5a, 4092))};
}

} // namespace

TEST(CutFrame, SeveralMessagesInOneRead)
{
    Bytes stream;
    for (const Bytes& m : SampleMessages())
        stream = Concat(stream, m);
    stream = Concat(stream, Hex("10 80 05"));  // the start of a further message

    ReceiveBuffer buffer;
    buffer.Append(stream.data(), stream.size());
    FrameResult last;
    EXPECT_EQ(buffer.CutAll(last), SampleMessages());
    EXPECT_EQ(last, FrameResult::Incomplete);
    // The three left-over bytes, one short of a header, have moved to the front, where the next
    // Append continues them.
    EXPECT_EQ(buffer.fill, 3u);
    EXPECT_EQ(ToHex(Bytes(buffer.bytes, buffer.bytes + 3)), "10 80 05");
}

TEST(CutFrame, MessagesSplitAcrossReads)
{
    Bytes stream;
    for (const Bytes& m : SampleMessages())
        stream = Concat(stream, m);

    // Pieces of 1 to 3 bytes split headers, the larger ones split bodies. With 4096 the first read
    // holds the four short messages, 420 bytes, and 3676 bytes of the last.
    for (size_t piece : {1u, 2u, 3u, 5u, 397u, 4096u}) {
        SCOPED_TRACE(piece);
        ReceiveBuffer buffer;
        std::vector<Bytes> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            buffer.Append(stream.data() + at, std::min(piece, stream.size() - at));
            FrameResult last;
            for (Bytes& m : buffer.CutAll(last))
                got.push_back(m);
            // An empty buffer counts as Incomplete too, so this holds when a piece ends exactly on
            // a message boundary.
            ASSERT_EQ(last, FrameResult::Incomplete);
        }
        EXPECT_EQ(got, SampleMessages());
        EXPECT_EQ(buffer.fill, 0u);
    }
}

TEST(CutFrame, NoMessageBeforeTheHeaderOrBodyIsComplete)
{
    const Bytes m = PlainMessage(5, Hex("01 02 03 04"));
    // Tries the prefixes of 0 to 7 bytes of an 8-byte message; none may change the buffer or hand
    // out a message.
    for (size_t have = 0; have < m.size(); ++have) {
        ReceiveBuffer buffer;
        buffer.Append(m.data(), have);
        std::shared_ptr<Message> out;
        EXPECT_EQ(CutFrame(buffer.bytes, buffer.fill, out), FrameResult::Incomplete) << have;
        EXPECT_EQ(buffer.fill, have);
        EXPECT_FALSE(out);
    }
}

TEST(CutFrame, ImpossibleLengthsAreFramingErrors)
{
    // The low 14 bits of word are the length and the top two are flags. Lengths from 4 to 4096
    // pass, so 0xC003 fails with length 3 whatever its flags.
    struct Case { uint16_t word; FrameResult expected; };
    const Case cases[] = {
        {0x0000, FrameResult::Invalid}, {0x8000, FrameResult::Invalid},
        {0x0002, FrameResult::Invalid}, {0xC003, FrameResult::Invalid},
        {0x1001, FrameResult::Invalid}, {0x1388, FrameResult::Invalid},  // 4097, 5000
        {0x3fff, FrameResult::Invalid}, {0xffff, FrameResult::Invalid},
        {0x8004, FrameResult::Complete}, {0x1000, FrameResult::Complete},
        {0xD000, FrameResult::Complete},  // 4096 with both flags set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ReceiveBuffer buffer;
        // 8004 bytes are enough for any accepted frame. For 0x3fff, a length of 16383, they are
        // not, yet the answer is Invalid: the length is judged before the body is waited for.
        const Bytes raw = RawMessage(c.word, 5, Repeat(0x11, 8000));
        buffer.Append(raw.data(), raw.size());
        std::shared_ptr<Message> out;
        EXPECT_EQ(CutFrame(buffer.bytes, buffer.fill, out), c.expected);
        if (c.expected == FrameResult::Invalid) {
            EXPECT_FALSE(out);
            // A refused frame is left in the buffer, so trying again would meet the same header.
            EXPECT_EQ(buffer.fill, raw.size());
        } else {
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetLength(), c.word & 0x3fff);
            // Exactly one frame is removed: for 0x1000, 8004 - 4096 = 3908 bytes remain.
            EXPECT_EQ(buffer.fill, raw.size() - out->GetLength());
        }
    }
}
