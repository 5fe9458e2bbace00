// Test fixture: a fresh folder under the system's temporary directory for one test, removed
// with everything in it afterwards, plus raw Win32 helpers that check files independently of
// the file layer under test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // UTF-8 path with '/' for the file layer, and the same path as UTF-16 for the checks.
    std::string Path(const std::string& utf8Name) const { return m_utf8 + "/" + utf8Name; }
    std::wstring WidePath(const std::wstring& name) const { return m_wide + L"\\" + name; }
    const std::string& Utf8Root() const { return m_utf8; }
    const std::wstring& WideRoot() const { return m_wide; }

    std::wstring m_wide;
    std::string m_utf8;
};

// UTF-16 to UTF-8 straight through the system, for building expected paths.
std::string SystemUtf8(const std::wstring& text);
void WriteRaw(const std::wstring& path, const std::string& bytes);
// The whole file, or "<missing>" when it cannot be opened.
std::string ReadRaw(const std::wstring& path);
bool RawFileExists(const std::wstring& path);
bool RawDirectoryExists(const std::wstring& path);
