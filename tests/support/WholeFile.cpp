// Whole-file helpers over CreateFileW; see WholeFile.h.
#include "tests/support/WholeFile.h"

#include <windows.h>

namespace {

// Closes the file handle when the scope ends.
class FileHandle {
public:
    // Takes over the handle, and accepts the invalid one from a failed open so the caller can test
    // IsOpen() afterwards.
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
        }
    }
    // A copy would close the same handle a second time.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

DWORD Attributes(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

}  // namespace

bool WriteWholeFile(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 makes the open fail while another handle to the file is open for reading or
    // writing. CREATE_ALWAYS empties an existing file, so its old bytes are gone even if the write
    // then fails.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // A short write counts as failure. The comparison uses the full size, so a length cut by the
    // DWORD cast is caught here as well.
    return ok && written == bytes.size();
}

bool WriteWholeFile(const std::string& utf8Path, const std::string& bytes)
{
    return WriteWholeFile(SystemWide(utf8Path), bytes);
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return false;
    }
    // Cleared only once the file is open: after a failed open the caller's string keeps its old
    // content.
    bytes.clear();
    char block[4096];
    DWORD count = 0;
    // At the end of the file ReadFile succeeds with a count of 0. The last block is usually short,
    // so only count bytes are appended.
    while (ReadFile(file.Get(), block, sizeof block, &count, nullptr) && count > 0) {
        bytes.append(block, count);
    }
    return true;
}

bool ReadWholeFile(const std::string& utf8Path, std::string& bytes)
{
    return ReadWholeFile(SystemWide(utf8Path), bytes);
}

bool PathExists(const std::wstring& path)
{
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool PathExists(const std::string& utf8Path)
{
    return PathExists(SystemWide(utf8Path));
}

bool FileExists(const std::wstring& path)
{
    DWORD attributes = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it has to be ruled
    // out before any bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path)
{
    DWORD attributes = Attributes(path);
    // Without the first test a missing path would pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemWide(const std::string& utf8)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // a two-byte UTF-8 letter such as é gives size 1. Empty input gives 0 and skips the second
    // call.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &result[0], size);
    }
    return result;
}

std::string SystemUtf8(const std::wstring& text)
{
    // Measures first, as SystemWide does, but counts bytes: one UTF-16 unit can need up to three.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size,
                            nullptr, nullptr);
    }
    return result;
}
