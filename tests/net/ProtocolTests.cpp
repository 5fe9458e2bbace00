// The two protocol classes without any registered versions: constants, message checks,
// names and sizes, conversion refusals, and the descriptor messages they produce.
#include "net/DescriptorMessageBuilder.h"
#include "net/LoggingMessages.h"
#include "net/LoggingProtocol.h"
#include "net/TypeDescriptorMessages.h"
#include "net/TypeDescriptorProtocol.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using CKest::Message;

TEST(Protocols, Constants)
{
    const IProtocol& logging = GetLoggingServerMessageProtocol();
    const IProtocol& descriptors = GetTypeDescriptorMessageProtocol();
    EXPECT_EQ(logging.GetProtocolID(), 0x3f80898du);
    EXPECT_EQ(descriptors.GetProtocolID(), 0xe9e5f4fdu);
    EXPECT_EQ(logging.GetProtocolName(), "LoggingServerMessage");
    EXPECT_EQ(descriptors.GetProtocolName(), "TypeDescriptorMessage");
    EXPECT_EQ(logging.GetMaxMessageType(), 12);
    EXPECT_EQ(descriptors.GetMaxMessageType(), 5);
    EXPECT_TRUE(logging.GetProtocolVersionID()
                == u128({{0xeefaf2dd, 0x985d9020, 0xad99f767, 0xe8160ff8}}));
    EXPECT_TRUE(descriptors.GetProtocolVersionID()
                == u128({{0x782b3c7a, 0x9d3e9226, 0xfe50fc21, 0xe1ab7727}}));
    // Compares addresses: both ways of asking must lead to the same descriptor object, not to an
    // equal copy.
    EXPECT_EQ(&GetLoggingProtocolDescriptor(), &logging.GetProtocolDescriptor());
    EXPECT_EQ(&GetTypeDescriptorProtocolDescriptor(), &descriptors.GetProtocolDescriptor());
}

TEST(Protocols, NamesAndSizesOfTypes)
{
    // Sizes include the 4-byte header, so a message without a body has size 4. An unknown type
    // gives "(unknown)" and 0.
    struct Case { const IProtocol* protocol; int32_t type; const char* name; int32_t size; };
    const IProtocol* logging = &GetLoggingServerMessageProtocol();
    const IProtocol* descriptors = &GetTypeDescriptorMessageProtocol();
    // Type numbers have gaps: 7 lies below the logging maximum of 12 and is still unknown, so
    // comparing with GetMaxMessageType is not enough to accept a type.
    const Case cases[] = {
        {logging, 5, "ClientActionLog", 400},
        {logging, 6, "loggingdummy", 4},
        {logging, 10, "ClientAction_CrashDumpData", 4016},
        {logging, 11, "ClientAction_CrashDumpRequest", 20},
        {logging, 12, "ClientAction_CrashDumpResponse", 6},
        {logging, 13, "(unknown)", 0},
        {logging, 7, "(unknown)", 0},
        {logging, 0x10005, "ClientActionLog", 400},  // looked up as 16 bits
        {logging, -1, "(unknown)", 0},
        {descriptors, 3, "FieldDescriptorMessage", 41},
        {descriptors, 4, "StructDescriptorMessage", 97},
        {descriptors, 5, "ProtocolDescriptorMessage", 32},
        {descriptors, 6, "(unknown)", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.protocol->GetMessageName(c.type), c.name) << c.type;
        EXPECT_EQ(c.protocol->GetMessageSize(c.type), c.size) << c.type;
    }
}

// The length must match the size of the type exactly; one byte more or less is refused. Type -5 is
// refused too, although a frame with that type can be cut from a stream, so negative types must be
// dealt with before this check.
TEST(Protocols, IsValidMessageChecksTypeAndLength)
{
    struct Case { int16_t type; uint16_t length; bool valid; };
    const Case cases[] = {
        {5, 400, true}, {5, 399, false}, {5, 401, false}, {7, 4, false},
        {12, 6, true},  {12, 5, false},  {6, 4, true},    {10, 4016, true},
        {-5, 4, false}, {13, 4, false},
    };
    for (const Case& c : cases) {
        CKest::MessageArea area;
        const Message& m = *new (area.bytes) Message(c.type, c.length);
        EXPECT_EQ(GetLoggingServerMessageProtocol().IsValidMessage(m), c.valid)
            << c.type << "/" << c.length;
    }
    CKest::MessageArea area;
    // One byte short of the 97 that a struct message needs.
    const Message& truncated = *new (area.bytes) Message(StructDescriptorMessageType, 96);
    EXPECT_FALSE(GetTypeDescriptorMessageProtocol().IsValidMessage(truncated));
    // A default-constructed message already carries a valid type and length.
    EXPECT_TRUE(GetTypeDescriptorMessageProtocol().IsValidMessage(StructDescriptorMessage()));
}

TEST(Protocols, ConversionWithoutRegistry)
{
    // Both entries are cast to the interface because a braced list in a range loop needs a single
    // element type.
    for (const IProtocol* p : {static_cast<const IProtocol*>(&GetLoggingServerMessageProtocol()),
                               static_cast<const IProtocol*>(&GetTypeDescriptorMessageProtocol())}) {
        const u128 own = p->GetProtocolVersionID();
        // Any value that differs from both protocols' own versions will do.
        const u128 other{{1, 2, 3, 4}};
        // Equal versions do not look at the message: a header claiming 4096 bytes in a
        // four-byte block is never read.
        const Message header(5, 4096);
        CKest::MessageArea out;
        EXPECT_EQ(p->ConvertMessage(header, own, own, out), ConvertResultNoConversion);
        // Without a registry a differing version on either side is refused, whichever direction is
        // asked for.
        EXPECT_EQ(p->ConvertMessage(header, other, own, out), ConvertResultNoRegistry);
        EXPECT_EQ(p->ConvertMessage(header, own, other, out), ConvertResultNoRegistry);
        // Even the protocol's own version is unknown here: equal versions are accepted by
        // comparison alone, without a look-up.
        EXPECT_FALSE(p->IsVersionKnown(own));
    }
}

namespace {

// Constructs T in an area full of 0xcc, so a body byte left unwritten shows.
template <typename T>
Bytes ConstructedOverDirt()
{
    // The result is cut to the length in the header, so the untouched dirt behind the message does
    // not appear in it.
    CKest::MessageArea area;
    std::memset(area.bytes, 0xcc, sizeof area.bytes);
    const T* message = new (area.bytes) T();
    return MessageBytes(*message);
}

} // namespace

TEST(LoggingMessages, ConstructorsWriteHeaderAndZeroBody)
{
    // Body sizes are the message sizes less the 4-byte header: 400 - 4 = 396 here, 20 - 4 = 16 and
    // 4016 - 4 = 4012 below.
    EXPECT_EQ(ConstructedOverDirt<ClientActionLog>(), PlainMessage(5, Repeat(0, 396)));
    EXPECT_EQ(ToHex(ConstructedOverDirt<ClientAction_CrashDumpResponse>()), "06 80 0c 00 00 00");
    EXPECT_EQ(ToHex(ConstructedOverDirt<LoggingDummy>()), "04 80 06 00");
    EXPECT_EQ(ConstructedOverDirt<ClientAction_CrashDumpRequest>(), PlainMessage(11, Repeat(0, 16)));
    EXPECT_EQ(ConstructedOverDirt<ClientAction_CrashDumpData>(), PlainMessage(10, Repeat(0, 4012)));
}

TEST(DescriptorMessages, ConstructorsWriteHeaderAndZeroBody)
{
    // Likewise 41 - 4 = 37, 97 - 4 = 93 and 32 - 4 = 28.
    EXPECT_EQ(ConstructedOverDirt<FieldDescriptorMessage>(), PlainMessage(3, Repeat(0, 37)));
    EXPECT_EQ(ConstructedOverDirt<StructDescriptorMessage>(), PlainMessage(4, Repeat(0, 93)));
    EXPECT_EQ(ConstructedOverDirt<ProtocolDescriptorMessage>(), PlainMessage(5, Repeat(0, 28)));
}

TEST(LoggingMessages, ClientActionLogFieldOffsets)
{
    ClientActionLog log;
    // The bytes of each number differ or mark their word, so a swapped order or a shifted field
    // shows in the dump.
    log.userId = 0x04030201;
    log.uniqueId = u128{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
    log.text[0] = 'T';
    // Index 100 is the last character of the 101-byte text and 255 the last of the 256-byte
    // detail; writing both ends pins down where each array starts and stops.
    log.text[100] = 't';
    log.detail[0] = 'D';
    log.detail[255] = 'd';
    log.loggedAt = 0x0807060504030201ull;
    log.eventTime = 0x1817161514131211ull;
    const Bytes b = MessageBytes(log);
    EXPECT_EQ(ToHex(Bytes(b.begin() + 4, b.begin() + 12)), "01 02 03 04 11 11 11 11");
    // uniqueId covers bytes 8 to 23, so its fourth word starts at 20.
    EXPECT_EQ(b[20], 0x44);
    EXPECT_EQ(b[24], 'T');
    EXPECT_EQ(b[124], 't');
    EXPECT_EQ(b[125], 'D');
    EXPECT_EQ(b[380], 'd');
    // detail ends at byte 380. Three zero bytes follow, putting loggedAt at 384, a multiple of 8,
    // and eventTime at 392, which ends the message at 400.
    EXPECT_EQ(ToHex(Bytes(b.begin() + 381, b.end())),
              "00 00 00 01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18");
}

namespace {

// Builds a fresh sequence on each call, so a test has to keep the result while it holds references
// into it.
std::vector<std::shared_ptr<Message>> LoggingSequence()
{
    return BuildDescriptorMessages(GetLoggingProtocolDescriptor());
}

// An unchecked cast: the caller must know, from the type or the position in the sequence, that
// this is a struct message.
const StructDescriptorMessage& AsStruct(const Message& m)
{
    return static_cast<const StructDescriptorMessage&>(m);
}

// Unchecked as well; only for messages of the field type.
const FieldDescriptorMessage& AsField(const Message& m)
{
    return static_cast<const FieldDescriptorMessage&>(m);
}

} // namespace

TEST(DescriptorMessages, LoggingSequenceShape)
{
    const auto sequence = LoggingSequence();
    // One protocol message, nine struct messages and 18 field messages. The first message states
    // the same numbers: 5 message types, 9 structs and 0x1c = 28 messages, counting itself.
    ASSERT_EQ(sequence.size(), 28u);
    EXPECT_EQ(ToHex(MessageBytes(*sequence[0])),
              "20 80 05 00 dd f2 fa ee 20 90 5d 98 67 f7 99 ad f8 0f 16 e8 "
              "05 00 00 00 09 00 00 00 1c 00 00 00");

    struct Expected { int32_t type; const char* name; uint32_t size; uint32_t fields; };
    // Message types come first, in rising order of type. Structs used only inside others follow in
    // the order in which fields first refer to them, with -1 in place of a message type.
    const Expected structs[] = {
        {5, "ClientActionLog", 400, 6},
        {6, "loggingdummy", 4, 0},
        {10, "ClientAction_CrashDumpData", 4016, 4},
        {11, "ClientAction_CrashDumpRequest", 20, 3},
        {12, "ClientAction_CrashDumpResponse", 6, 1},
        {-1, "u128", 16, 1},
        {-1, "ClientActionMessage", 101, 1},
        {-1, "ClientActionMessageDetail", 256, 1},
        {-1, "PackedTime", 8, 1},
    };
    // Position 0 is the protocol message, so the walk starts at 1 and steps over a struct message
    // and then its fields.
    size_t at = 1;
    for (const Expected& e : structs) {
        ASSERT_LT(at, sequence.size());
        // Checked before the cast below, which would otherwise read some other message as a
        // struct.
        ASSERT_EQ(sequence[at]->GetType(), StructDescriptorMessageType) << e.name;
        ASSERT_EQ(sequence[at]->GetLength(), 97);
        const StructDescriptorMessage& s = AsStruct(*sequence[at]);
        EXPECT_EQ(s.messageType, e.type);
        EXPECT_STREQ(s.name, e.name);
        EXPECT_EQ(s.size, e.size);
        EXPECT_EQ(s.fieldCount, e.fields);
        ++at;
        // fieldCount tells a reader how many field messages belong to the struct just sent;
        // loggingdummy has none, and the next struct follows at once.
        for (uint32_t f = 0; f < e.fields; ++f, ++at) {
            ASSERT_EQ(sequence[at]->GetType(), FieldDescriptorMessageType) << e.name << f;
            ASSERT_EQ(sequence[at]->GetLength(), 41);
        }
    }
    // Together with the bound check in the loop this shows that no message is missing or left
    // over.
    EXPECT_EQ(at, sequence.size());
    for (const auto& m : sequence) {
        EXPECT_TRUE(m->IsEndOfBatch());
        EXPECT_FALSE(m->IsCompressed());
    }
}

TEST(DescriptorMessages, ElementIndexesAreBreadthFirst)
{
    const auto sequence = LoggingSequence();
    // ClientActionLog's fields follow its struct message at index 1.
    const uint32_t logElements[] = {0, 5, 6, 7, 8, 8};
    for (size_t f = 0; f < 6; ++f)
        EXPECT_EQ(AsField(*sequence[2 + f]).elementIndex, logElements[f]) << f;
    // ClientAction_CrashDumpRequest: struct message at 14, its PackedTime field at 17.
    ASSERT_STREQ(AsStruct(*sequence[14]).name, "ClientAction_CrashDumpRequest");
    // The request's struct message at 14 is followed by its three fields at 15 to 17.
    EXPECT_EQ(AsField(*sequence[17]).elementIndex, 8u);
    // The first byte 0x29 is 41, the whole length, and the last four bytes are the element index 8
    // checked above.
    EXPECT_EQ(ToHex(MessageBytes(*sequence[17])),
              "29 80 03 00 00 10 00 00 64 62 63 37 63 38 36 35 30 36 33 65 00 00 00 00 00 "
              "0c 00 00 00 01 00 00 00 ff ff ff ff 08 00 00 00");
    // The last message: PackedTime's single U64 field.
    EXPECT_EQ(ToHex(MessageBytes(*sequence[27])),
              "29 80 03 00 0a 00 00 00 31 64 33 38 39 61 66 64 34 32 37 36 00 00 00 00 00 "
              "00 00 00 00 01 00 00 00 ff ff ff ff 00 00 00 00");
}

TEST(DescriptorMessages, StructMessageBytes)
{
    const auto sequence = LoggingSequence();
    Bytes name = Hex("43 6c 69 65 6e 74 41 63 74 69 6f 6e 5f 43 72 61 73 68 44 75 6d 70 "
                     "52 65 73 70 6f 6e 73 65");  // ClientAction_CrashDumpResponse
    // The name has a fixed width of 65 bytes, 64 characters and a terminator, and the unused rest
    // must be zero.
    name.resize(65, 0);
    // 4 header bytes, 4 for the type, 16 for the id, 65 for the name and 4 each for size and field
    // count make 97, the 0x61 at the start.
    const Bytes expected = Concat(
        Concat(Hex("61 80 04 00 0c 00 00 00 da a5 81 94 d2 47 7f 24 2f b1 ed 77 2b 12 f6 5b"),
               name),
        Hex("06 00 00 00 01 00 00 00"));
    ASSERT_STREQ(AsStruct(*sequence[18]).name, "ClientAction_CrashDumpResponse");
    // Compared as text so that a failure prints readable bytes.
    EXPECT_EQ(ToHex(MessageBytes(*sequence[18])), ToHex(expected));
}

TEST(DescriptorMessages, TypeDescriptorSequence)
{
    const auto sequence = BuildDescriptorMessages(GetTypeDescriptorProtocolDescriptor());
    // One protocol message and seven struct messages leave 19 for fields. The protocol describes
    // its own three messages by the same rules.
    ASSERT_EQ(sequence.size(), 27u);
    const auto& head = static_cast<const ProtocolDescriptorMessage&>(*sequence[0]);
    EXPECT_EQ(head.messageTypeCount, 3u);
    EXPECT_EQ(head.structCount, 7u);
    EXPECT_EQ(head.messageCount, 27u);
    std::vector<std::string> names;
    for (const auto& m : sequence)
        if (m->GetType() == StructDescriptorMessageType)
            names.push_back(AsStruct(*m).name);
    // First the message types 3, 4 and 5, then the nested structs in the order in which they are
    // first met.
    const std::vector<std::string> expected = {
        "FieldDescriptorMessage", "StructDescriptorMessage", "ProtocolDescriptorMessage",
        "string16", "StructDescriptorID", "string64", "ProtocolVersionID"};
    EXPECT_EQ(names, expected);
}

TEST(DescriptorMessages, LongTextsAreCut)
{
    const std::string longName(70, 'n');
    // A protocol with one message type and one field, so the sequence is protocol, struct, field.
    ProtocolDescriptor protocol{
        {{9, 9, 9, 9}},
        {{1, MakeStruct({{1, 1, 1, 1}}, longName.c_str(), 8,
                        {MakeField(FieldKindU64, "0123456789abcdef0123", 0, 1)})}}};
    const auto sequence = BuildDescriptorMessages(protocol);
    ASSERT_EQ(sequence.size(), 3u);
    const StructDescriptorMessage& s = AsStruct(*sequence[1]);
    // The 70-character name loses its last six characters, because the final one of the 65 bytes
    // is kept for the terminator.
    EXPECT_EQ(std::string(s.name), std::string(64, 'n'));
    EXPECT_EQ(s.name[64], 0);
    const FieldDescriptorMessage& f = AsField(*sequence[2]);
    // A field id holds 16 characters, so the last four of the 20 given are dropped.
    EXPECT_EQ(std::string(f.fieldId), "0123456789abcdef");
}

TEST(DescriptorMessages, SharedElementIsNumberedOnce)
{
    // leaf is reached by three fields, two in middle and one in second, and must still be sent and
    // numbered once.
    auto leaf = MakeStruct({{3, 0, 0, 0}}, "leaf", 4, {MakeField(FieldKindU32, "000000000003", 0, 1)});
    auto middle = MakeStruct({{2, 0, 0, 0}}, "middle", 8,
                             {MakeField(FieldKindStruct, "000000000002", 0, 1, leaf),
                              MakeField(FieldKindStruct, "000000000004", 4, 1, leaf)});
    // The types are listed as 20 and then 10, but 10 is sent first, so the order follows the type
    // number. That gives first index 0 and second index 1; the field of first then meets middle,
    // index 2, and the field of second meets leaf, index 3.
    ProtocolDescriptor protocol{
        {{7, 7, 7, 7}},
        {{20, MakeStruct({{1, 0, 0, 0}}, "second", 12,
                         {MakeField(FieldKindStruct, "000000000005", 4, 1, leaf)})},
         {10, MakeStruct({{0, 0, 0, 0}}, "first", 12,
                         {MakeField(FieldKindStruct, "000000000001", 4, 1, middle)})}}};
    const auto sequence = BuildDescriptorMessages(protocol);
    // protocol; first + 1 field; second + 1 field; middle + 2 fields; leaf + 1 field
    ASSERT_EQ(sequence.size(), 10u);
    const auto& head = static_cast<const ProtocolDescriptorMessage&>(*sequence[0]);
    // Four structs and five fields, with the protocol message, make the ten messages. A struct
    // counted once per use would raise both numbers.
    EXPECT_EQ(head.structCount, 4u);
    EXPECT_EQ(head.messageCount, 10u);
    EXPECT_STREQ(AsStruct(*sequence[1]).name, "first");
    EXPECT_EQ(AsField(*sequence[2]).elementIndex, 2u);   // middle, met first
    EXPECT_STREQ(AsStruct(*sequence[3]).name, "second");
    EXPECT_EQ(AsField(*sequence[4]).elementIndex, 3u);   // leaf
    EXPECT_STREQ(AsStruct(*sequence[5]).name, "middle");
    EXPECT_EQ(AsStruct(*sequence[5]).messageType, -1);
    // Both fields of middle refer back to the index that leaf got through second.
    EXPECT_EQ(AsField(*sequence[6]).elementIndex, 3u);
    EXPECT_EQ(AsField(*sequence[7]).elementIndex, 3u);
    EXPECT_STREQ(AsStruct(*sequence[8]).name, "leaf");
}
