// Per-test temporary folder and raw Win32 file checks; see TempFolder.h.
#include "TempFolder.h"

#include <cstring>
#include <cwchar>

namespace {

// Gives each test its own directory under the system's temporary path and checks files through
// Win32 alone. SetUp builds the UTF-16 path, clears and creates it, then derives the UTF-8 form
// with forward slashes, so both name the same folder. The recursive removal serves SetUp and
// TearDown alike.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") {
                // In a do-while loop this still runs FindNextFileW. Following "." or ".." would
                // recurse without end or climb out of the folder.
                continue;
            }
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search must end before the directory is removed, as it holds the directory open.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void TempFolder::SetUp()
{
    static LONG sequence = 0;
    wchar_t base[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    ASSERT_GT(length, 0u);
    std::wstring root(base, length);
    if (!root.empty() && root.back() == L'\\') {
        root.pop_back();
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    wchar_t unique[64];
    // The process id separates concurrent runs and the counter separates folders within one run,
    // as in "\zor-fileal-1234-1-" before the test's name.
    swprintf(unique, 64, L"\\zor-fileal-%lu-%ld-", GetCurrentProcessId(),
             InterlockedIncrement(&sequence));
    m_wide = root + unique + std::wstring(info->name(), info->name() + strlen(info->name()));
    // Process ids are reused, so a folder left by an earlier run could have this name and make the
    // creation fail.
    RemoveTree(m_wide);
    ASSERT_TRUE(CreateDirectoryW(m_wide.c_str(), nullptr));
    m_utf8 = SystemUtf8(m_wide);
    for (char& c : m_utf8) {
        if (c == '\\') {
            c = '/';
        }
    }
}

void TempFolder::TearDown()
{
    // The path stays empty when SetUp stops early. RemoveTree on an empty path would search "\*",
    // the root of the current drive.
    if (!m_wide.empty()) {
        RemoveTree(m_wide);
        EXPECT_FALSE(RawDirectoryExists(m_wide));
    }
}

std::string SystemUtf8(const std::wstring& text)
{
    // The first call only measures. With an explicit length no terminating zero is counted.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

void WriteRaw(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    CloseHandle(file);
}

std::string ReadRaw(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes;
    char buffer[4096];
    DWORD done = 0;
    // A successful read of 0 bytes marks the end of the file.
    while (ReadFile(file, buffer, sizeof(buffer), &done, nullptr) && done > 0) {
        bytes.append(buffer, done);
    }
    CloseHandle(file);
    return bytes;
}

bool RawFileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RawDirectoryExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
