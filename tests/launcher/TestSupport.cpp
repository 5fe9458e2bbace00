// Scratch folders and the current-directory guard of the launcher's GoogleTest programs.
#include "tests/launcher/TestSupport.h"

#include "framework/core/Strings.h"

namespace {

std::wstring Wide(const std::string& path)
{
    return Utf8ToWide(path);
}

// Works on its own copy of the path. The length check keeps a drive root whole: "C:\" becomes
// "C:/", while "C:\Temp\" becomes "C:/Temp".
std::string Slashes(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    while (path.size() > 3 && path.back() == L'/') {
        path.pop_back();
    }
    return WideToUtf8(path);
}

}  // namespace

// The process id keeps test programs that run at once apart, and the counter separates several
// folders within one process. GetTempPathW ends its result with a backslash, so the name is
// appended directly.
ScratchFolder::ScratchFolder()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    std::wstring path = std::wstring(temp) + L"zor-launcher-test-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    CreateDirectoryW(path.c_str(), nullptr);
    m_path = Slashes(path);
}

// Deletes the files directly inside, then the folder. RemoveDirectoryW takes only an empty
// directory, so a test that makes a subfolder must remove it first.
ScratchFolder::~ScratchFolder()
{
    WIN32_FIND_DATAW entry;
    std::wstring folder = Wide(m_path) + L"/";
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Also skips "." and "..", which the search reports as directories.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileW((folder + entry.cFileName).c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(Wide(m_path).c_str());
}

void ScratchFolder::WriteFile(const std::string& name, const std::string& bytes) const
{
    HANDLE file = CreateFileW(Wide(m_path + "/" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // The :: below is needed because the member function of the same name hides the Win32 one.
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string ScratchFolder::ReadFile(const std::string& name) const
{
    HANDLE file = CreateFileW(Wide(m_path + "/" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file the call succeeds with zero bytes, which ends the loop.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

// The current directory belongs to the whole process. Declare the scope after its ScratchFolder,
// so that it is destroyed first and the folder is no longer current when it is removed.
CurrentDirectoryScope::CurrentDirectoryScope(const std::string& path)
{
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    m_previous = previous;
    SetCurrentDirectoryW(Wide(path).c_str());
}

CurrentDirectoryScope::~CurrentDirectoryScope()
{
    SetCurrentDirectoryW(m_previous.c_str());
}

std::string CurrentDirectory()
{
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    return Slashes(current);
}
