// Test helpers that write and remove registry fixtures under HKLM\Software\ZOR with the
// registry API directly; the tests that use them run in their own copy of the Wine prefix.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// One stored registry value: its type and its raw data.
struct RegistryFixtureValue
{
    DWORD type;
    std::vector<BYTE> data;
};

// Raw data helpers.
RegistryFixtureValue WideValue(DWORD type, const std::wstring& text, bool terminated = true);
RegistryFixtureValue DwordValue(uint32_t number);
RegistryFixtureValue BinaryValue(const std::vector<BYTE>& bytes);

// Removes HKLM\Software\ZOR before and after each test.
class ZorKeyTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the key when needed and stores the value.
    static void Store(const wchar_t* name, const RegistryFixtureValue& value);
    static void RemoveKey();
    static bool KeyExists();
};
