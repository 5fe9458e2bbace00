// Stand-in for a program the launcher starts (the game client or the crash report program):
// appends one JSON line with its command line and working folder to "<name>_calls.jsonl"
// beside its executable, then ends with exit code 0. The environment variable ZOR_STANDIN_END
// picks when: unset or "now" at once, a number of milliseconds after that long, "never" not
// at all (it never reads a message, so it never becomes ready for input, and it rewrites
// "<name>_alive.txt" four times a second so a test can tell it still runs). Until it ends it
// holds the mutex that ZOR_STANDIN_MUTEX names (a store another program holds) and the file that
// ZOR_STANDIN_FILE names, open for writing and shared for writing only (a file others may write
// but nobody may read or start). Single-threaded.
#include "framework/core/ScopedHandle.h"
#include "tools/msgbox/Utf8Json.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

bool AppendLine(const std::wstring& path, const std::string& line)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return true;
}

void WriteHeartbeat(const std::wstring& path, unsigned beat)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string text = std::to_string(beat) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring Setting(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.rfind(L'.');
    std::wstring folder = path.substr(0, slash + 1);
    std::wstring name = path.substr(slash + 1, dot == std::wstring::npos || dot < slash ? std::wstring::npos
                                                                                         : dot - slash - 1);

    wchar_t directory[MAX_PATH] = {};
    DWORD directoryLength = GetCurrentDirectoryW(MAX_PATH, directory);

    std::string line = "{\"commandLine\": " + JsonString(GetCommandLineW()) +
                       ", \"workingFolder\": " + JsonString(std::wstring(directory, directoryLength)) + "}\n";
    if (!AppendLine(folder + name + L"_calls.jsonl", line)) {
        return 1;
    }
    const std::wstring mutexName = Setting(L"ZOR_STANDIN_MUTEX");
    ScopedHandle heldMutex;
    if (!mutexName.empty()) {
        heldMutex.Reset(CreateMutexW(nullptr, TRUE, mutexName.c_str()));
        if (!heldMutex.IsValid()) {
            return 1;
        }
    }
    const std::wstring fileName = Setting(L"ZOR_STANDIN_FILE");
    ScopedHandle heldFile;
    if (!fileName.empty()) {
        heldFile.Reset(CreateFileW(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!heldFile.IsValid()) {
            return 1;
        }
    }
    const std::wstring end = Setting(L"ZOR_STANDIN_END");
    if (end == L"never") {
        for (unsigned beat = 0;; ++beat) {
            WriteHeartbeat(folder + name + L"_alive.txt", beat);
            Sleep(250);
        }
    }
    if (!end.empty() && end != L"now") {
        Sleep(static_cast<DWORD>(wcstoul(end.c_str(), nullptr, 10)));
    }
    return 0;
}
