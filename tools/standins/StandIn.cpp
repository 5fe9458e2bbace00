// Stand-in for a program the launcher starts (the game client or the crash report program):
// appends one JSON line with its command line and working folder to "<name>_calls.jsonl"
// beside its executable, then ends with exit code 0. Single-threaded.
#include "tools/msgbox/Utf8Json.h"

#include <windows.h>

#include <string>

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
    HANDLE file = CreateFileW((folder + name + L"_calls.jsonl").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
