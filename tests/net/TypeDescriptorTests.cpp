// Element operations of field descriptors (size, to text, from text) and the ordering of
// 128-bit ids.
#include "net/TypeDescriptor.h"

#include "tests/net/NetTestBytes.h"

#include <gtest/gtest.h>

namespace {

// Only the kind and the element descriptor vary, so two cases differ in nothing else.
FieldDescriptor Field(int32_t kind, StructDescriptorPtr element = nullptr)
{
    return MakeField(kind, "000000000001", 0, 1, std::move(element));
}

} // namespace

TEST(FieldDescriptor, ElementSizes)
{
    // The last three kinds, 11, -1 and 4095, are unknown ones; they must answer size 0.
    const std::pair<int32_t, int32_t> cases[] = {
        {FieldKindBool, 1}, {FieldKindChar, 1}, {FieldKindWideChar, 2}, {FieldKindS8, 1},
        {FieldKindU8, 1},   {FieldKindS16, 2},  {FieldKindU16, 2},      {FieldKindS32, 4},
        {FieldKindU32, 4},  {FieldKindS64, 8},  {FieldKindU64, 8},      {11, 0},
        {-1, 0},            {4095, 0},
    };
    for (const auto& [kind, size] : cases)
        EXPECT_EQ(Field(kind).ElementSize(), size) << kind;
    // A struct field has no size of its own kind: it takes the 37 given to its element descriptor,
    // and answers 0 when it has no element.
    auto element = MakeStruct({{1, 2, 3, 4}}, "e", 37, {});
    EXPECT_EQ(Field(FieldKindStruct, element).ElementSize(), 37);
    EXPECT_EQ(Field(FieldKindStruct).ElementSize(), 0);
}

TEST(FieldDescriptor, ToTextByKind)
{
    struct Case { int32_t kind; const char* bytes; std::wstring text; };
    // Bytes are in memory order, low byte first: 40 42 0f 00 is 0x000f4240, which is 1000000. Any
    // nonzero bool byte reads as 1. A char is sign-extended, so e9 becomes 0xffe9, while the wide
    // char e9 00 stays 0x00e9. Struct and unknown kinds give empty text.
    const Case cases[] = {
        {FieldKindBool, "00", L"0"},
        {FieldKindBool, "02", L"1"},
        {FieldKindChar, "41", L"A"},
        {FieldKindChar, "e9", std::wstring(1, wchar_t(0xffe9))},
        {FieldKindWideChar, "e9 00", std::wstring(1, wchar_t(0x00e9))},
        {FieldKindWideChar, "3a 26", std::wstring(1, wchar_t(0x263a))},
        {FieldKindS8, "ff", L"-1"},
        {FieldKindU8, "ff", L"255"},
        {FieldKindS16, "00 80", L"-32768"},
        {FieldKindU16, "00 80", L"32768"},
        {FieldKindS32, "ff ff ff ff", L"-1"},
        {FieldKindU32, "ff ff ff ff", L"4294967295"},
        {FieldKindU32, "40 42 0f 00", L"1000000"},
        {FieldKindS64, "01 00 00 00 01 00 00 00", L"4294967297"},
        {FieldKindS64, "00 00 00 00 00 00 00 80", L"-9223372036854775808"},
        {FieldKindU64, "ff ff ff ff ff ff ff ff", L"18446744073709551615"},
        {FieldKindStruct, "01 02", L""},
        {77, "01 02", L""},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Hex(c.bytes);
        EXPECT_EQ(Field(c.kind).ToText(bytes.data()), c.text) << c.kind << " " << c.bytes;
    }
}

TEST(FieldDescriptor, FromTextByKind)
{
    struct Case { int32_t kind; std::wstring text; const char* bytes; };
    // Text that does not fit is cut, not refused: 300 is 0x12c, so a U8 keeps 2c, and a char keeps
    // the low byte of the first character only. Empty text stores a zero character, and leading
    // spaces before a number are skipped.
    const Case cases[] = {
        {FieldKindBool, L"1", "01"},
        {FieldKindBool, L"0", "00"},
        {FieldKindChar, std::wstring(1, wchar_t(0xffe9)), "e9"},
        {FieldKindChar, L"", "00"},
        {FieldKindChar, L"AB", "41"},
        {FieldKindWideChar, std::wstring(1, wchar_t(0xffe9)), "e9 ff"},
        {FieldKindWideChar, L"", "00 00"},
        {FieldKindS8, L"-1", "ff"},
        {FieldKindU8, L"300", "2c"},
        {FieldKindS16, L"  -2", "fe ff"},
        {FieldKindU16, L"65535", "ff ff"},
        {FieldKindS32, L"-123456", "c0 1d fe ff"},
        {FieldKindU32, L"4294967295", "ff ff ff ff"},
        {FieldKindS64, L"-2", "fe ff ff ff ff ff ff ff"},
        {FieldKindU64, L"4294967297", "01 00 00 00 01 00 00 00"},
    };
    for (const Case& c : cases) {
        const Bytes expected = Hex(c.bytes);
        // The buffer is as wide as the largest element and filled with 0xcc, so a store wider than
        // the kind's size shows up in the bytes after it.
        Bytes element(8, 0xcc);
        Field(c.kind).FromText(c.text, element.data());
        EXPECT_EQ(Bytes(element.begin(), element.begin() + expected.size()), expected)
            << c.kind << " " << c.bytes;
        EXPECT_EQ(Bytes(element.begin() + expected.size(), element.end()),
                  Bytes(8 - expected.size(), 0xcc))
            << "wrote past the element of kind " << c.kind;
    }
}

TEST(FieldDescriptor, StructAndUnknownKindsStoreNothing)
{
    for (int32_t kind : {int32_t(FieldKindStruct), 11, -3}) {
        // The filler must survive whole: with no known element size, nothing may be written.
        Bytes element(8, 0xcc);
        Field(kind).FromText(L"12", element.data());
        EXPECT_EQ(element, Bytes(8, 0xcc)) << kind;
    }
}

TEST(U128, EqualityAndOrderingAreOverAllWordsUnsigned)
{
    const u128 a{{1, 2, 3, 4}};
    const u128 b{{1, 2, 3, 5}};
    // The top bit of word 0 is set, so a signed comparison would put c below d.
    const u128 c{{0x80000000u, 0, 0, 0}};
    const u128 d{{2, 0, 0, 0}};
    EXPECT_TRUE(a == u128({{1, 2, 3, 4}}));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(d < c) << "words compare unsigned";
    // b has larger words 1 to 3 than d, yet 1 < 2 in word 0 settles it.
    EXPECT_TRUE(b < d) << "word 0 decides first";
}
