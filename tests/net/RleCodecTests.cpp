// Run-length coding of message bodies: hand-worked encodings, refusals of bodies that
// would expand past 4096 bytes, and a seeded round trip.
#include "net/RleCodec.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

#include <random>

using CKest::Message;

namespace {

// No copy is made: the reference points into the vector, which must outlive it. Two calls on one
// vector give the same address, and the tests compare addresses to tell a returned input from a
// new message.
const Message& AsMessage(const Bytes& raw)
{
    return *reinterpret_cast<const Message*>(raw.data());
}

struct EncodeCase
{
    const char* name;
    Bytes body;
    // Body bytes only, without the 4-byte header. A byte equal to the one before it is followed by
    // a count of further repeats, unless the body ends there: 41 41 01 stands for three 41s.
    Bytes encoded;  // encoding of the body
    // True only where the encoding is strictly shorter than the body; equal lengths, as with 41
    // 41, go out plain.
    bool shrinks;   // sent compressed
};

// The byte before the body counts as zero, so a leading 00 already takes a count: 00 05 is 1 + 5 =
// 6 zeros. A count holds at most 255, so 300 splits into 41 41 ff (1 + 1 + 255 = 257) and 41 2a (1
// + 42 = 43). The previous byte is still 41 after a count, so a single 41 opens the next group.
std::vector<EncodeCase> EncodeCases()
{
    return {
        {"final pair gets no count", Hex("41 41 41 42 43 43"), Hex("41 41 01 42 43 43"), false},
        {"leading zero is a repeat", Hex("00 05"), Hex("00 00 05"), false},
        {"leading zero run", Repeat(0, 6), Hex("00 05"), true},
        {"run of exactly two mid body", Hex("41 41 42"), Hex("41 41 00 42"), false},
        {"body of a single pair", Hex("41 41"), Hex("41 41"), false},
        {"run of four then literal", Hex("41 42 42 42 42 43"), Hex("41 42 42 02 43"), true},
        {"run of 257", Repeat(0x41, 257), Hex("41 41 ff"), true},
        {"run of 258", Repeat(0x41, 258), Hex("41 41 ff 41"), true},
        {"run of 300", Repeat(0x41, 300), Hex("41 41 ff 41 2a"), true},
        {"run of 256 then other", Concat(Repeat(0x41, 256), Hex("42")), Hex("41 41 fe 42"), true},
        {"run of 257 then other", Concat(Repeat(0x41, 257), Hex("42")), Hex("41 41 ff 42"), true},
        {"run of 260 then other", Concat(Repeat(0x41, 260), Hex("42")),
         Hex("41 41 ff 41 02 42"), true},
        {"run of 512", Repeat(0x41, 512), Hex("41 41 ff 41 fe"), true},
        {"run of 514", Repeat(0x41, 514), Hex("41 41 ff 41 ff 41"), true},
        {"pairs grow by half", Hex("00 01 01 02 02"), Hex("00 00 01 01 00 02 02"), false},
        {"no repeats", Hex("01 02 03 04"), Hex("01 02 03 04"), false},
        {"literal after run ends the next run", Hex("07 07 07 09 09 09 09"),
         Hex("07 07 01 09 09 02"), true},
    };
}

} // namespace

TEST(RleCompress, TableOfBodies)
{
    for (const EncodeCase& c : EncodeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes original = PlainMessage(5, c.body);
        RleCodec codec(nullptr);
        const Message& out = RleCompress(codec, AsMessage(original));
        if (c.shrinks) {
            EXPECT_NE(&out, &AsMessage(original));
            // In the first header word 0x4000 marks a compressed message and 0x8000 the end of a
            // batch; the low bits hold the length, header included.
            EXPECT_EQ(MessageBytes(out),
                      RawMessage(uint16_t(0xC000 | (4 + c.encoded.size())), 5, c.encoded));
        } else {
            EXPECT_EQ(&out, &AsMessage(original)) << "must return the very message given";
            EXPECT_FALSE(out.IsCompressed());
        }

        // The expander inverts the encoding whether or not it was sent compressed.
        const Bytes compressed =
            RawMessage(uint16_t(0xC000 | (4 + c.encoded.size())), 5, c.encoded);
        RleCodec expander(nullptr);
        const Message* expanded = RleExpand(expander, AsMessage(compressed));
        ASSERT_TRUE(expanded);
        EXPECT_EQ(MessageBytes(*expanded), original);
    }
}

TEST(RleCompress, KeepsEndOfBatchAndType)
{
    // The length word is 304 with no flag bits. The result is 4 + 5 = 9 bytes long, and its second
    // byte is 40 rather than c0 because only the compressed bit was added.
    const Bytes original = RawMessage(uint16_t(4 + 300), -7, Repeat(0x41, 300));
    RleCodec codec(nullptr);
    const Message& out = RleCompress(codec, AsMessage(original));
    EXPECT_EQ(ToHex(MessageBytes(out)), "09 40 f9 ff 41 41 ff 41 2a");
    RleCodec expander(nullptr);
    const Message* back = RleExpand(expander, out);
    ASSERT_TRUE(back);
    EXPECT_EQ(MessageBytes(*back), original) << "end of batch stays clear, type kept";
}

TEST(RleCompress, HeaderOnlyMessageIsNeverCompressed)
{
    const Bytes keepAlive = Hex("04 80 fb ff");
    RleCodec codec(nullptr);
    EXPECT_EQ(&RleCompress(codec, AsMessage(keepAlive)), &AsMessage(keepAlive));
    EXPECT_EQ(RleExpand(codec, AsMessage(keepAlive)), &AsMessage(keepAlive));
    // A compressed message with an empty body is still valid: the length stays 4 and clearing the
    // compressed bit turns c0 into 80.
    const Bytes compressedEmpty = Hex("04 c0 05 00");
    const Message* out = RleExpand(codec, AsMessage(compressedEmpty));
    ASSERT_TRUE(out);
    EXPECT_EQ(ToHex(MessageBytes(*out)), "04 80 05 00");
}

TEST(RleCompress, LargestBodyThatShrinks)
{
    // 4092 body bytes and the header make exactly 4096. Fifteen groups 00 ff cover 3840 zeros and
    // 00 fb the other 252, so the body shrinks to 32 bytes.
    const Bytes original = PlainMessage(10, Repeat(0, 4092));
    RleCodec codec(nullptr);
    const Message& out = RleCompress(codec, AsMessage(original));
    ASSERT_TRUE(out.IsCompressed());
    RleCodec expander(nullptr);
    const Message* back = RleExpand(expander, out);
    ASSERT_TRUE(back);
    EXPECT_EQ(MessageBytes(*back), original);
}

namespace {

// 41, then groups (41 ff) and a last (41 n): expands to 1 + 256 * groups + 1 + n bytes.
Bytes LongRun(int groups, uint8_t last)
{
    // This 41 differs from the zero assumed before the body, so it is a literal without a count.
    // The later ones repeat it and take one.
    Bytes body{0x41};
    for (int i = 0; i < groups; ++i)
        body = Concat(body, Hex("41 ff"));
    return Concat(body, Bytes{0x41, last});
}

} // namespace

TEST(RleExpand, RefusesExpansionPast4096)
{
    struct Case { const char* name; Bytes body; bool accepted; };
    // LongRun(15, 250) gives 1 + 3840 + 1 + 250 = 4092 bytes, which fill the message. The refused
    // cases go over through a count, a literal and a repeat, so the limit has to hold on all three
    // paths.
    const Case cases[] = {
        {"exactly 4096", LongRun(15, 250), true},
        {"count reaches 4097", LongRun(15, 251), false},
        {"count far past the end", LongRun(15, 255), false},
        {"literal after a full message", Concat(LongRun(15, 250), Hex("42")), false},
        {"repeat after a full message", Concat(LongRun(15, 250), Hex("41 00")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes compressed = RawMessage(uint16_t(0xC000 | (4 + c.body.size())), 5, c.body);
        RleCodec codec(nullptr);
        const Message* out = RleExpand(codec, AsMessage(compressed));
        if (c.accepted) {
            ASSERT_TRUE(out);
            EXPECT_EQ(MessageBytes(*out), PlainMessage(5, Repeat(0x41, 4092)));
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST(RleExpand, DoesNotReadPastTheMessage)
{
    // The block continues with bytes that would be taken as a count if read.
    struct Case { const char* name; Bytes body; Bytes expanded; };
    const Case cases[] = {
        {"count byte missing at the end", Hex("41 41"), Hex("41 41")},
        {"leading zero without count", Hex("00"), Hex("00")},
        {"run group then bare repeat", Hex("41 41 ff 41"), Repeat(0x41, 258)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length covers the body but not the four ff bytes. Taking one of them as a count
        // would add 255 bytes to the result.
        const Bytes block = Concat(RawMessage(uint16_t(0xC000 | (4 + c.body.size())), 5, c.body),
                                   Hex("ff ff ff ff"));
        RleCodec codec(nullptr);
        const Message* out = RleExpand(codec, AsMessage(block));
        ASSERT_TRUE(out);
        EXPECT_EQ(MessageBytes(*out), PlainMessage(5, c.expanded));
    }
}

TEST(RleExpand, RefusesCompressedLengthBelowHeader)
{
    // The length includes the 4-byte header, so these values would make the body size negative.
    // Real body bytes follow, so the refusal must come from the length alone.
    for (uint16_t length : {0, 1, 3}) {
        const Bytes block = RawMessage(uint16_t(0xC000 | length), 5, Hex("41 41 ff"));
        RleCodec codec(nullptr);
        EXPECT_EQ(RleExpand(codec, AsMessage(block)), nullptr) << length;
    }
}

TEST(RleRoundTrip, SeededBodiesFromASmallAlphabet)
{
    // A fixed seed repeats the same bodies on each run with one standard library; the
    // distributions may map the numbers differently in another.
    std::mt19937 random(20261218);
    // 00 equals the byte assumed before the body, and ff looks like a full count.
    const uint8_t alphabet[] = {0x00, 0x41, 0xff};
    for (int round = 0; round < 2000; ++round) {
        std::uniform_int_distribution<int> lengthOf(0, round % 10 == 0 ? 4092 : 600);
        std::uniform_int_distribution<int> symbol(0, 2);
        // Runs of up to 400 pass the 257 bytes that one literal and one full group cover.
        // Neighbouring runs may draw the same symbol and merge.
        std::uniform_int_distribution<int> runOf(1, round % 3 == 0 ? 400 : 4);
        Bytes body;
        const size_t length = size_t(lengthOf(random));
        while (body.size() < length) {
            const uint8_t b = alphabet[symbol(random)];
            for (int n = runOf(random); n > 0 && body.size() < length; --n)
                body.push_back(b);
        }
        const Bytes original = PlainMessage(5, body);
        RleCodec codec(nullptr);
        const Message& sent = RleCompress(codec, AsMessage(original));
        // A compressed message must be strictly smaller; otherwise the input itself has to come
        // back, not a copy.
        if (sent.IsCompressed())
            ASSERT_LT(sent.GetLength(), original.size()) << round;
        else
            ASSERT_EQ(&sent, &AsMessage(original)) << round;
        RleCodec receiver(nullptr);
        const Message* received = RleExpand(receiver, sent);
        ASSERT_TRUE(received) << round;
        ASSERT_EQ(MessageBytes(*received), original) << round;
    }
}
