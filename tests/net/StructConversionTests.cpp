// Conversion of struct instances between two layouts, the protocol registry, and the
// conversion of whole messages once versions are registered. This program registers
// versions in the logging protocol's process-wide registry, so it runs on its own.
#include "net/LoggingMessages.h"
#include "net/LoggingProtocol.h"
#include "net/ProtocolRegistry.h"
#include "net/StructConversion.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies bytes because the offsets used here need not be aligned for T. The caller must keep at +
// sizeof(T) within the buffer, and names T where the field width matters, since a bare literal
// would be written as an int.
template <typename T>
void Put(Bytes& b, size_t at, T value)
{
    std::memcpy(b.data() + at, &value, sizeof value);
}

template <typename T>
T Get(const Bytes& b, size_t at)
{
    T value;
    std::memcpy(&value, b.data() + at, sizeof value);
    return value;
}

} // namespace

TEST(ConvertStruct, FieldsMatchByIdWhateverTheirPlace)
{
    // Source: a U32 "aa" at 0, an S64 "bb" at 4, a U32 "cc" (dropped) at 12.
    const StructDescriptor source{{{1, 0, 0, 0}}, "s", 16,
        {MakeField(FieldKindU32, "0000000000aa", 0, 1), MakeField(FieldKindS64, "0000000000bb", 4, 1),
         MakeField(FieldKindU32, "0000000000cc", 12, 1)}};
    // Destination: "bb" as U64 first, "aa" as S16, "dd" only here.
    const StructDescriptor destination{{{2, 0, 0, 0}}, "d", 14,
        {MakeField(FieldKindU64, "0000000000bb", 0, 1), MakeField(FieldKindS16, "0000000000aa", 8, 1),
         MakeField(FieldKindU32, "0000000000dd", 10, 1)}};
    // The values are chosen to expose shortcuts. 4294967297 is 2^32 + 1, so a 32-bit step would
    // leave 1. Cutting 70000 to its low 16 bits would give 4464, whereas the conversion stops at
    // the largest S16, 32767.
    Bytes in(16, 0);
    Put<uint32_t>(in, 0, 70000);
    Put<int64_t>(in, 4, 4294967297LL);
    Put<uint32_t>(in, 12, 0xdeadbeef);
    // Starts zeroed because the field "dd", which has no source, is expected to read as zero.
    Bytes out(14, 0);
    ConvertStruct(in.data(), source, out.data(), destination);
    EXPECT_EQ(Get<uint64_t>(out, 0), 4294967297ull) << "the whole 64-bit value";
    EXPECT_EQ(Get<int16_t>(out, 8), 32767) << "70000 read back as a 16-bit integer";
    EXPECT_EQ(Get<uint32_t>(out, 10), 0u) << "a field only in the destination stays zero";
}

TEST(ConvertStruct, ArraysAreCutToTheShorter)
{
    const StructDescriptor source{{{1, 0, 0, 0}}, "s", 256, {MakeField(FieldKindChar, "983cc1f95963", 0, 256)}};
    const StructDescriptor destination{{{2, 0, 0, 0}}, "d", 105,
        {MakeField(FieldKindChar, "983cc1f95963", 0, 101)}};
    Bytes in(256);
    // The first 101 bytes run from 1 to 101 without a repeat, so a shifted copy would show.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i + 1);
    Bytes out(105, 0);
    ConvertStruct(in.data(), source, out.data(), destination);
    // The cut adds no terminator: the last destination element holds 101, the source byte at index
    // 100.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 101), Bytes(in.begin(), in.begin() + 101));
    // Bytes 101 to 104 belong to no field and keep their zeros.
    EXPECT_EQ(Bytes(out.begin() + 101, out.end()), Bytes(4, 0));
}

TEST(ConvertStruct, CharToWideCharAndBack)
{
    const StructDescriptor narrow{{{1, 0, 0, 0}}, "n", 1, {MakeField(FieldKindChar, "000000000001", 0, 1)}};
    const StructDescriptor wide{{{2, 0, 0, 0}}, "w", 2, {MakeField(FieldKindWideChar, "000000000001", 0, 1)}};
    // As a signed char e9 is -23, so widening fills the upper byte with ff; treating it as
    // unsigned would give e9 00. Narrowing keeps e9, so the round trip loses nothing.
    Bytes in{0xe9};
    Bytes mid(2, 0);
    ConvertStruct(in.data(), narrow, mid.data(), wide);
    EXPECT_EQ(ToHex(mid), "e9 ff");
    Bytes back(1, 0);
    ConvertStruct(mid.data(), wide, back.data(), narrow);
    EXPECT_EQ(ToHex(back), "e9");
}

TEST(ConvertStruct, ElementStructsSameIdAreCopiedDifferentIdAreConverted)
{
    // Two element layouts with the same id and size but different fields: bytes are
    // copied without looking at the fields.
    auto elementA = MakeStruct({{5, 5, 5, 5}}, "e", 4, {MakeField(FieldKindU16, "000000000001", 0, 1)});
    auto elementB = MakeStruct({{5, 5, 5, 5}}, "e", 4, {MakeField(FieldKindU16, "000000000009", 2, 1)});
    // A differing id makes the element convert field by field.
    auto elementC = MakeStruct({{6, 6, 6, 6}}, "e", 4, {MakeField(FieldKindU32, "000000000001", 0, 1)});
    const StructDescriptor source{{{1, 0, 0, 0}}, "s", 4,
                                  {MakeField(FieldKindStruct, "0000000000e1", 0, 1, elementA)}};
    const StructDescriptor copyTarget{{{2, 0, 0, 0}}, "d", 4,
                                      {MakeField(FieldKindStruct, "0000000000e1", 0, 1, elementB)}};
    const StructDescriptor convertTarget{{{3, 0, 0, 0}}, "d", 4,
                                         {MakeField(FieldKindStruct, "0000000000e1", 0, 1, elementC)}};
    const StructDescriptor scalarTarget{{{4, 0, 0, 0}}, "d", 4,
                                        {MakeField(FieldKindU32, "0000000000e1", 0, 1)}};
    // In elementA only 34 12 belongs to a field; cd ab is uncovered. The raw copy to elementB
    // carries all four bytes, while the conversion to elementC takes just the U16 0x1234 and
    // widens it to 34 12 00 00.
    const Bytes in = Hex("34 12 cd ab");
    Bytes copied(4, 0);
    ConvertStruct(in.data(), source, copied.data(), copyTarget);
    EXPECT_EQ(ToHex(copied), "34 12 cd ab");
    Bytes converted(4, 0);
    ConvertStruct(in.data(), source, converted.data(), convertTarget);
    EXPECT_EQ(ToHex(converted), "34 12 00 00");
    // A non-zero fill shows that a struct matched with a scalar is not even cleared.
    Bytes untouched(4, 0x77);
    ConvertStruct(in.data(), source, untouched.data(), scalarTarget);
    EXPECT_EQ(ToHex(untouched), "77 77 77 77") << "struct against scalar is left alone";
}

TEST(ConvertStruct, CountFieldIsLoweredToTheDestinationCapacity)
{
    const StructDescriptor source{{{1, 0, 0, 0}}, "s", 12,
        {MakeField(FieldKindU32, "0000000000c0", 0, 1), MakeField(FieldKindChar, "0000000000a0", 4, 8)}};
    StructDescriptor destination{{{2, 0, 0, 0}}, "d", 8,
        {MakeField(FieldKindU16, "0000000000c0", 0, 1), MakeField(FieldKindChar, "0000000000a0", 2, 3)}};
    // Field 1, the array, names field 0 as the holder of its element count. Without this link the
    // count would be converted as a plain number, and 7 would claim more elements than the 3 that
    // fit.
    destination.fields[1].countFieldIndex = 0;
    Bytes in(12, 0);
    Put<uint32_t>(in, 0, 7);
    std::memcpy(in.data() + 4, "abcdefgh", 8);
    Bytes out(8, 0);
    ConvertStruct(in.data(), source, out.data(), destination);
    EXPECT_EQ(Get<uint16_t>(out, 0), 3) << "7 in use, capacity 3";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()) + 2, 3), "abc");

    Put<uint32_t>(in, 0, 2);
    // A fresh buffer, so the 3 from the first conversion cannot pass for a result of this one.
    Bytes out2(8, 0);
    ConvertStruct(in.data(), source, out2.data(), destination);
    EXPECT_EQ(Get<uint16_t>(out2, 0), 2) << "a count within capacity stays";
}

TEST(ConvertStruct, FieldsOutsideTheLayoutAreSkipped)
{
    // Layouts that place fields past their own size, or with a bad count index, must not
    // make the conversion touch bytes outside the two instances.
    StructDescriptor source{{{1, 0, 0, 0}}, "s", 8,
        {MakeField(FieldKindU32, "000000000001", 6, 1), MakeField(FieldKindChar, "000000000002", 0, 9),
         MakeField(FieldKindU32, "000000000003", -4, 1), MakeField(FieldKindU32, "000000000004", 0, 1)}};
    StructDescriptor destination{{{2, 0, 0, 0}}, "d", 8,
        {MakeField(FieldKindU32, "000000000001", 0, 1), MakeField(FieldKindChar, "000000000002", 0, 8),
         MakeField(FieldKindU32, "000000000003", 0, 1), MakeField(FieldKindU32, "000000000004", 6, 1)}};
    // There are only four fields, so index 40 must be rejected before it is used to look up a
    // count.
    destination.fields[1].countFieldIndex = 40;
    // The instances are 8 bytes, and the second half of both buffers is a guard. An ee in the
    // output would mean a read past the source.
    Bytes in = Concat(Repeat(0x5a, 8), Repeat(0xee, 8));
    Bytes out = Repeat(0x11, 16);
    ConvertStruct(in.data(), source, out.data(), destination);
    // The first half stays untouched too, so a field that does not fit is skipped whole, not
    // shortened. That differs from an array which fits its own layout and is merely longer than
    // the other.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Repeat(0x11, 8));
    EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Repeat(0x11, 8)) << "wrote past the instance";
}

TEST(ProtocolRegistry, FirstRegistrationStays)
{
    ProtocolRegistry registry;
    const u128 id{{1, 2, 3, 4}};
    auto first = MakeStruct({{1, 0, 0, 0}}, "first", 4, {});
    auto second = MakeStruct({{2, 0, 0, 0}}, "second", 4, {});
    registry.Register(ProtocolDescriptor{id, {{1, first}}});
    // Same id, other layout: the call is accepted without effect, so a layout already in use
    // cannot change under its users.
    registry.Register(ProtocolDescriptor{id, {{1, second}}});
    const ProtocolDescriptor* found = registry.Find(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->messageTypes.at(1)->name, "first");
    // Ids differing only in their last word are different protocols, and an unknown one gives
    // null.
    EXPECT_EQ(registry.Find(u128{{1, 2, 3, 5}}), nullptr);
}

namespace {

// An older layout of ClientActionLog: user id, then the text of 60 characters, no
// detail, one time; a crash-dump response whose flag is an U32 at 4.
const u128 kOldVersion{{0x0bad0001, 0, 0, 0}};

// Offsets count from the start of the message, and no field describes bytes 0 to 3, the header.
// User id at 4, text at 8 to 67 and time at 68 to 75 leave four uncovered bytes up to the size of
// 80. The field ids, not the names, tie these fields to the own layout.
ProtocolDescriptor OldLoggingVersion()
{
    auto text = MakeStruct({{0xaaaa, 0, 0, 0}}, "ClientActionMessage", 60,
                           {MakeField(FieldKindChar, "983cc1f95963", 0, 60)});
    auto time = MakeStruct({{0x8bc5e355, 0xcb1902d6, 0x014a1fa1, 0x5f6a7fdb}}, "PackedTime", 8,
                           {MakeField(FieldKindU64, "1d389afd4276", 0, 1)});
    return ProtocolDescriptor{
        kOldVersion,
        {{5, MakeStruct({{0x0bad0005, 0, 0, 0}}, "ClientActionLog", 80,
                        {MakeField(FieldKindU32, "a8e74c981c63", 4, 1),
                         MakeField(FieldKindStruct, "dcb8afc539c0", 8, 1, text),
                         MakeField(FieldKindStruct, "81965d74ca4e", 68, 1, time)})},
         {12, MakeStruct({{0x0bad000c, 0, 0, 0}}, "ClientAction_CrashDumpResponse", 8,
                         {MakeField(FieldKindU32, "9ddd78f53c78", 4, 1)})}}};
}

class LoggingConversion : public ::testing::Test
{
protected:
    // Runs once before the first test of this fixture. Conversion needs the layouts of both
    // versions, so the own one is registered beside the old one. The registrations stay for the
    // rest of the process.
    static void SetUpTestSuite()
    {
        const IProtocol& p = GetLoggingServerMessageProtocol();
        p.RegisterProtocolDescriptor(p.GetProtocolDescriptor());
        p.RegisterProtocolDescriptor(OldLoggingVersion());
    }

    const IProtocol& protocol = GetLoggingServerMessageProtocol();
    const u128 own = GetLoggingServerMessageProtocol().GetProtocolVersionID();
};

Bytes OldClientActionLog()
{
    // 4 header bytes and 76 of body make the 80 that the old layout requires. The zero fill also
    // terminates the text, since only its nine characters are copied in.
    Bytes m = PlainMessage(5, Repeat(0, 76));
    Put<uint32_t>(m, 4, 4242);
    std::memcpy(m.data() + 8, "B1: hello", 9);
    Put<uint64_t>(m, 68, 0x01d0000000000001ull);
    return m;
}

} // namespace

TEST_F(LoggingConversion, RegisteredVersionsAreKnown)
{
    EXPECT_TRUE(protocol.IsVersionKnown(own));
    EXPECT_TRUE(protocol.IsVersionKnown(kOldVersion));
    EXPECT_FALSE(protocol.IsVersionKnown(u128{{9, 9, 9, 9}}));
}

TEST_F(LoggingConversion, OldRecordToOwnLayout)
{
    const Bytes old = OldClientActionLog();
    CKest::MessageArea out;
    // The cc fill proves two things: fields the old layout lacks must be zeroed by the conversion
    // itself, and a write past the own layout would change byte 400.
    std::memset(out.bytes, 0xcc, sizeof out.bytes);
    ASSERT_EQ(protocol.ConvertMessage(*reinterpret_cast<const CKest::Message*>(old.data()),
                                      kOldVersion, own, out),
              ConvertResultConverted);
    const auto& log = reinterpret_cast<const ClientActionLog&>(out.bytes);
    // The header is rewritten for the destination: the length grows from 80 to 400 while the type
    // stays 5.
    EXPECT_EQ(log.GetLength(), 400);
    EXPECT_EQ(log.GetType(), 5);
    EXPECT_EQ(log.userId, 4242u);
    EXPECT_STREQ(log.text, "B1: hello");
    EXPECT_EQ(log.detail[0], 0);
    EXPECT_EQ(log.loggedAt, 0x01d0000000000001ull);
    EXPECT_EQ(log.eventTime, 0u);
    EXPECT_TRUE(log.uniqueId == u128({{0, 0, 0, 0}}));
    EXPECT_EQ(out.bytes[400], 0xcc) << "wrote past the own layout";
}

TEST_F(LoggingConversion, OwnRecordToOldLayoutKeepsEndOfBatchFlag)
{
    ClientActionLog log;
    // The last argument leaves the end of batch flag clear, so the converted length word must be
    // 50 00 (80) and not 50 80.
    log.Init(ClientActionLogType, sizeof log, false);
    log.userId = 7;
    // 100 characters exceed the 60 of the old layout, so its text ends up full and without a
    // terminator.
    std::memset(log.text, 'x', 100);
    CKest::MessageArea out;
    std::memset(out.bytes, 0xcc, sizeof out.bytes);
    ASSERT_EQ(protocol.ConvertMessage(log, own, kOldVersion, out), ConvertResultConverted);
    // The 80 bytes of the old layout and one more, which must still hold the cc fill.
    const Bytes got(out.bytes, out.bytes + 81);
    EXPECT_EQ(ToHex(Bytes(got.begin(), got.begin() + 8)), "50 00 05 00 07 00 00 00");
    EXPECT_EQ(Bytes(got.begin() + 8, got.begin() + 68), Repeat('x', 60));
    EXPECT_EQ(got[80], 0xcc);
}

TEST_F(LoggingConversion, RefusalsAndPassThrough)
{
    CKest::MessageArea out;
    const Bytes old = OldClientActionLog();
    const auto& oldMessage = *reinterpret_cast<const CKest::Message*>(old.data());
    // The source and the destination version are checked separately, so an unknown id on either
    // side is refused.
    EXPECT_EQ(protocol.ConvertMessage(oldMessage, u128{{9, 9, 9, 9}}, own, out),
              ConvertResultUnknownVersion);
    EXPECT_EQ(protocol.ConvertMessage(oldMessage, kOldVersion, u128{{9, 9, 9, 9}}, out),
              ConvertResultUnknownVersion);
    // Equal ids settle the matter before the layout counts: this record is really in the old
    // layout, yet the answer is still that no conversion is needed.
    EXPECT_EQ(protocol.ConvertMessage(oldMessage, own, own, out), ConvertResultNoConversion);

    // A type of the own version that the old one lacks, and a type neither has.
    const CKest::Message dummy(LoggingDummyType, 4);
    EXPECT_EQ(protocol.ConvertMessage(dummy, own, kOldVersion, out), ConvertResultUnknownType);
    const CKest::Message unknown(7, 4);
    EXPECT_EQ(protocol.ConvertMessage(unknown, kOldVersion, own, out), ConvertResultUnknownType);

    // A truncated message would be read past its end.
    const Bytes truncated(old.begin(), old.begin() + 40);
    // The length word must say 40 as well; left at 80 it would claim bytes the block does not
    // hold. With 40 the message is shorter than its 80-byte layout, which gives the same result as
    // an unknown type.
    Bytes block = truncated;
    Put<uint16_t>(block, 0, uint16_t(0x8000 | 40));
    EXPECT_EQ(protocol.ConvertMessage(*reinterpret_cast<const CKest::Message*>(block.data()),
                                      kOldVersion, own, out),
              ConvertResultUnknownType);
}

TEST_F(LoggingConversion, ScalarKindsConvertThroughText)
{
    struct Case { uint32_t flag; const char* expected; };
    const Case cases[] = {{0, "06 80 0c 00 00 00"}, {1, "06 80 0c 00 01 00"}};
    for (const Case& c : cases) {
        // The body is exactly the U32 flag, so the next line overwrites all of the ff fill.
        Bytes old = PlainMessage(12, Repeat(0xff, 4));
        Put<uint32_t>(old, 4, c.flag);
        CKest::MessageArea out;
        std::memset(out.bytes, 0xcc, sizeof out.bytes);
        ASSERT_EQ(protocol.ConvertMessage(*reinterpret_cast<const CKest::Message*>(old.data()),
                                          kOldVersion, own, out),
                  ConvertResultConverted);
        // The message shrinks from 8 bytes to 6 because the own layout keeps the flag in two
        // bytes: 1 becomes 01 00. The seventh byte must still be cc.
        EXPECT_EQ(ToHex(Bytes(out.bytes, out.bytes + 7)), std::string(c.expected) + " cc")
            << c.flag;
    }
}
