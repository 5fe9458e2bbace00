// Test fixture of the direct file layer's tests: a scratch folder for each test, removed with
// everything in it afterwards, and raw Win32 file checks independent of the layer under test.
#pragma once

#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // UTF-8 path with '/' for the file layer, and the same path as UTF-16 for the checks.
    std::string Path(const std::string& utf8Name) const { return m_folder->File(utf8Name); }
    std::wstring WidePath(const std::wstring& name) const { return m_folder->WideFile(name); }
    const std::string& Utf8Root() const { return m_folder->Path(); }
    const std::wstring& WideRoot() const { return m_folder->WidePath(); }

private:
    std::unique_ptr<ScratchFolder> m_folder;
};

// Writes the whole file and expects every byte written.
void WriteRaw(const std::wstring& path, const std::string& bytes);
// The whole file, or "<missing>" when it cannot be opened.
std::string ReadRaw(const std::wstring& path);
