// Registry readers and writer against Wine's real registry: conversion of each value type,
// limits, flags, numbers and the one-byte writer that never creates its key.
#include "RegistryFixture.h"

#include "framework/core/Registry.h"

#include <string>

namespace
{
// Stores one raw value at a time and checks what the registry readers make of it, then checks the
// byte writer. Text, flag and number readers are expected to agree: a value first becomes text,
// and a flag or number follows from that text. Outputs are preset to values that differ from the
// expected result or must survive a failure, so a reader that wrongly writes or fails to write is
// noticed. The fixture removes the key around each test, which the missing-key cases depend on.
const wchar_t kValue[] = L"LocaleTestValue";
const wchar_t kUntouched[] = L"untouched";

// One stored value with the expected return and text. When read is false, text holds the preset,
// since a refused value must leave the output alone.
struct StringCase
{
    const char* name;
    RegistryFixtureValue value;
    bool read;
    std::wstring text;
};

std::vector<BYTE> Bytes(size_t count, BYTE fill)
{
    return std::vector<BYTE>(count, fill);
}

class RegistryReadTest : public ZorKeyTest
{
};
}

TEST_F(RegistryReadTest, ValuesBecomeText)
{
    // 512 characters of two bytes fill the accepted limit of 1024 bytes exactly. With its
    // terminator the same text takes 1026 bytes and is refused.
    const std::wstring chars512(512, L'x');
    // A binary value gives 1 or 0 by its first byte alone, so 0 followed by 1 still gives 0. The
    // inner-zero texts are built with an explicit length, because the plain constructor would stop
    // at the first zero.
    const StringCase cases[] = {
        {"sz", WideValue(REG_SZ, L"abc"), true, L"abc"},
        {"sz without terminator", WideValue(REG_SZ, L"abc", false), true, L"abc"},
        {"sz with inner zero", WideValue(REG_SZ, std::wstring(L"ab\0cd", 5)), true, L"ab"},
        {"expand sz kept as stored", WideValue(REG_EXPAND_SZ, L"%SystemRoot%\\x"), true, L"%SystemRoot%\\x"},
        {"sz of 1024 bytes without terminator", WideValue(REG_SZ, chars512, false), true, chars512},
        {"sz of 1026 bytes", WideValue(REG_SZ, chars512), false, kUntouched},
        {"sz with no data", RegistryFixtureValue{REG_SZ, {}}, false, kUntouched},
        {"dword 3", DwordValue(3), true, L"3"},
        {"dword 0", DwordValue(0), true, L"0"},
        {"dword unsigned", DwordValue(0xFFFFFFFFu), true, L"4294967295"},
        {"binary first byte 2", BinaryValue({2}), true, L"1"},
        {"binary first byte 0", BinaryValue({0}), true, L"0"},
        {"binary 0 then 1", BinaryValue({0, 1}), true, L"0"},
        {"binary 1 then 0", BinaryValue({1, 0, 0}), true, L"1"},
        {"binary of 1024 bytes", BinaryValue(Bytes(1024, 7)), true, L"1"},
        {"binary of 1025 bytes", BinaryValue(Bytes(1025, 7)), false, kUntouched},
        {"empty binary", BinaryValue({}), false, kUntouched},
        {"multi sz", WideValue(REG_MULTI_SZ, std::wstring(L"a\0b\0", 4)), false, kUntouched},
        {"qword", RegistryFixtureValue{REG_QWORD, Bytes(8, 1)}, false, kUntouched},
        {"none type", RegistryFixtureValue{REG_NONE, Bytes(4, 1)}, false, kUntouched},
    };
    for (const StringCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same value, so the type and size of the case before do not
        // linger.
        Store(kValue, c.value);
        std::wstring text = kUntouched;
        EXPECT_EQ(c.read, ReadRegistryString(kZorRegistryKey, kValue, text, HKEY_LOCAL_MACHINE));
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(RegistryReadTest, MissingKeyOrValueIsNotRead)
{
    std::wstring text = kUntouched;
    EXPECT_FALSE(ReadRegistryString(kZorRegistryKey, kValue, text, HKEY_LOCAL_MACHINE));
    // Creates the key with a different value, so the next read fails for the missing value and no
    // longer for the missing key.
    Store(L"Other", DwordValue(1));
    EXPECT_FALSE(ReadRegistryString(kZorRegistryKey, kValue, text, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(kUntouched, text);
    bool flag = true;
    uint32_t number = 99;
    EXPECT_FALSE(ReadRegistryBool(kZorRegistryKey, kValue, flag, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(ReadRegistryUInt(kZorRegistryKey, kValue, number, HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(flag);
    EXPECT_EQ(99u, number);
}

TEST_F(RegistryReadTest, FlagsAreTrueOnlyForTheTextOne)
{
    struct Case
    {
        const char* name;
        RegistryFixtureValue value;
        bool flag;
    };
    // The flag follows the text form, not the raw number: binary 2 becomes the text 1 and is true,
    // while dword 2 becomes the text 2 and is false.
    const Case cases[] = {
        {"text 1", WideValue(REG_SZ, L"1"), true},
        {"text true", WideValue(REG_SZ, L"true"), false},
        {"text 01", WideValue(REG_SZ, L"01"), false},
        {"text 1 and blank", WideValue(REG_SZ, L"1 "), false},
        {"binary 2", BinaryValue({2}), true},
        {"binary 0", BinaryValue({0}), false},
        {"dword 1", DwordValue(1), true},
        {"dword 2", DwordValue(2), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Store(kValue, c.value);
        // Starts as the opposite of the expected flag, so a reader that returns true without
        // writing fails the case.
        bool flag = !c.flag;
        EXPECT_TRUE(ReadRegistryBool(kZorRegistryKey, kValue, flag, HKEY_LOCAL_MACHINE));
        EXPECT_EQ(c.flag, flag);
    }
}

TEST_F(RegistryReadTest, NumbersAreTheLeadingDigits)
{
    struct Case
    {
        const char* name;
        RegistryFixtureValue value;
        uint32_t number;
    };
    // Text without leading digits still counts as read and gives 0. Binary 5 gives 1, because it
    // becomes the text 1 before the number is taken.
    const Case cases[] = {
        {"dword 3", DwordValue(3), 3},
        {"text 3", WideValue(REG_SZ, L"3"), 3},
        {"digits then letters", WideValue(REG_SZ, L"12abc"), 12},
        {"letters", WideValue(REG_SZ, L"abc"), 0},
        {"largest", WideValue(REG_SZ, L"4294967295"), 4294967295u},
        {"dword largest", DwordValue(0xFFFFFFFFu), 4294967295u},
        {"binary", BinaryValue({5}), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Store(kValue, c.value);
        uint32_t number = 12345;
        EXPECT_TRUE(ReadRegistryUInt(kZorRegistryKey, kValue, number, HKEY_LOCAL_MACHINE));
        EXPECT_EQ(c.number, number);
    }
}

TEST_F(RegistryReadTest, ByteWriterNeverCreatesTheKey)
{
    // Both settings of the last argument, the flush, are tried, as neither may bring the key into
    // being.
    EXPECT_FALSE(WriteRegistryByte(kZorRegistryKey, L"AutoPlay", 1, HKEY_LOCAL_MACHINE, false));
    EXPECT_FALSE(KeyExists());
    EXPECT_FALSE(WriteRegistryByte(kZorRegistryKey, L"AutoPlay", 1, HKEY_LOCAL_MACHINE, true));
    EXPECT_FALSE(KeyExists());
}

TEST_F(RegistryReadTest, ByteWriterStoresOneBinaryByte)
{
    // The writer works only on an existing key, so storing an unrelated value creates it first.
    Store(L"Other", DwordValue(1));
    // AutoPlay appears twice to show that a second write replaces the stored 1 with 0.
    const struct
    {
        const wchar_t* name;
        uint8_t byte;
        bool flush;
    } cases[] = {{L"AutoPlay", 1, false}, {L"AutoPlay", 0, true}, {L"Registered", 1, false}, {L"Byte", 0xFF, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.byte);
        ASSERT_TRUE(WriteRegistryByte(kZorRegistryKey, c.name, c.byte, HKEY_LOCAL_MACHINE, c.flush));
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, KEY_READ | kRegistryView, &key));
        BYTE data[8] = {};
        DWORD type = 0;
        // Goes in as the room in the buffer and comes back as the stored size. Room for 8 bytes
        // lets a value that is too long, such as a 4-byte number, show up as a wrong size.
        DWORD size = sizeof(data);
        const LONG queried = RegQueryValueExW(key, c.name, nullptr, &type, data, &size);
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, queried);
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
        EXPECT_EQ(1u, size);
        EXPECT_EQ(c.byte, data[0]);
    }
}
