// Scratch folders, direct Win32 file helpers and the in-memory test file.
#include "tests/xml/TestFiles.h"

#include "framework/core/DateTime.h"
#include "framework/core/Strings.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

static std::wstring Wide(const std::string& path) { return Utf8ToWide(path); }

ScratchFolder::ScratchFolder() {
    wchar_t base[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, base);
    std::string root = WideToUtf8(std::wstring(base, length));
    std::replace(root.begin(), root.end(), '\\', '/');
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    static int counter = 0;
    for (;;) {
        path = FormatString("%s/xmltest-%lu-%d", root.c_str(), GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            break;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(Wide(path + "/*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            std::wstring full = Wide(path) + L"/" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(full.c_str());
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(Wide(path).c_str());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.clear();
    char block[4096];
    DWORD count = 0;
    while (ReadFile(file, block, sizeof block, &count, nullptr) && count > 0) {
        bytes.append(block, count);
    }
    CloseHandle(file);
    return true;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

MemoryFile::MemoryFile(const std::string& contents, int32_t writeLimit, int32_t readFailAt,
                       bool* closed)
    : contents(contents), writeLimit(writeLimit), readFailAt(readFailAt), closed(closed) {}

int32_t MemoryFile::Read(void* buffer, int32_t length) {
    if (readFailAt >= 0 && position >= readFailAt) {
        return 0;
    }
    int32_t available = static_cast<int32_t>(contents.size()) - position;
    int32_t count = std::max(0, std::min(length, available));
    std::memcpy(buffer, contents.data() + position, static_cast<size_t>(count));
    position += count;
    return count;
}

int32_t MemoryFile::Write(const void* buffer, int32_t length) {
    int32_t count = length;
    if (writeLimit >= 0) {
        count = std::min(length, writeLimit - static_cast<int32_t>(contents.size()));
    }
    count = std::max(0, count);
    contents.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    position = static_cast<int32_t>(contents.size());
    return count;
}

void MemoryFile::Close() {
    if (closed) {
        *closed = true;
    }
    delete this;
}

bool MemoryFile::Eof() { return position >= static_cast<int32_t>(contents.size()); }

int32_t MemoryFile::Tell() { return position; }

int32_t MemoryFile::Seek(int32_t offset, int32_t origin) {
    int32_t base = origin == 2 ? static_cast<int32_t>(contents.size())
                               : origin == 1 ? position : 0;
    position = base + offset;
    return offset;
}

int32_t MemoryFile::Size() { return static_cast<int32_t>(contents.size()); }

bool MemoryFile::Flush() { return true; }

DateTime MemoryFile::GetModificationTime() { return DateTime(); }
