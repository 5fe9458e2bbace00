// Registry fixture helpers: raw value builders and the HKLM\Software\ZOR scratch key.
#include "RegistryFixture.h"

#include "framework/core/Registry.h"

#include <cstring>

// Builds registry values byte for byte and stores them under one scratch key of
// HKEY_LOCAL_MACHINE. The builders only fill a type and a byte vector; Store creates the key when
// needed and writes such a value. SetUp and TearDown both go through RemoveKey, so a test starts
// without the key even if an earlier run stopped half-way.
RegistryFixtureValue WideValue(DWORD type, const std::wstring& text, bool terminated)
{
    // With two-byte characters, "abc" takes 8 bytes with its terminator and 6 without it.
    const size_t bytes = (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t);
    RegistryFixtureValue value{type, std::vector<BYTE>(bytes)};
    if (bytes)
        std::memcpy(value.data.data(), text.c_str(), bytes);
    return value;
}

RegistryFixtureValue DwordValue(uint32_t number)
{
    RegistryFixtureValue value{REG_DWORD, std::vector<BYTE>(sizeof(number))};
    std::memcpy(value.data.data(), &number, sizeof(number));
    return value;
}

RegistryFixtureValue BinaryValue(const std::vector<BYTE>& bytes)
{
    return RegistryFixtureValue{REG_BINARY, bytes};
}

void ZorKeyTest::SetUp()
{
    RemoveKey();
}

void ZorKeyTest::TearDown()
{
    RemoveKey();
}

void ZorKeyTest::Store(const wchar_t* name, const RegistryFixtureValue& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, nullptr, 0,
                                             KEY_SET_VALUE | kRegistryView, nullptr, &key, nullptr));
    // A text whose count leaves out a zero that follows it in memory is stored with that zero
    // (as Windows does): a non-zero guard after the data keeps the value exactly as given.
    std::vector<BYTE> guarded(value.data);
    guarded.insert(guarded.end(), {0xFF, 0xFF});
    // The size counts only the value's own bytes and so leaves out the guard.
    const LONG stored = RegSetValueExW(key, name, 0, value.type, value.data.empty() ? nullptr : guarded.data(),
                                       static_cast<DWORD>(value.data.size()));
    // Closed before the check, because a failed ASSERT returns from the function at once.
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, stored);
}

void ZorKeyTest::RemoveKey()
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, KEY_ALL_ACCESS | kRegistryView, &key);
    ASSERT_TRUE(opened == ERROR_SUCCESS || opened == ERROR_FILE_NOT_FOUND) << opened;
    if (opened == ERROR_SUCCESS) {
        // A null subkey empties the key but leaves the key itself, which the RegDeleteKeyExW call
        // below removes.
        const LONG emptied = RegDeleteTreeW(key, nullptr);
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, emptied);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, kRegistryView, 0);
    }
    ASSERT_FALSE(KeyExists());
}

bool ZorKeyTest::KeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, KEY_READ | kRegistryView, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
