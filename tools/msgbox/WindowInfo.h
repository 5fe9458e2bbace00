// Window and process facts the test helper programs read about other processes' windows:
// texts, class names, executable names, and whether a window is the launcher's splash.
// Pure queries, any thread.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>

inline std::wstring WindowText(HWND window)
{
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

inline std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

inline std::wstring ExeOfProcess(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    std::wstring exe;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            exe = entry.szExeFile;
            break;
        }
    }
    CloseHandle(snapshot);
    return exe;
}

// Identifier of the splash dialog's progress bar.
inline constexpr int kSplashProgressId = 1000;

// A dialog window with a progress-bar child of the splash's identifier.
inline bool IsSplashWindow(HWND window)
{
    if (ClassOf(window) != L"#32770") {
        return false;
    }
    HWND bar = GetDlgItem(window, kSplashProgressId);
    return bar != nullptr && _wcsicmp(ClassOf(bar).c_str(), L"msctls_progress32") == 0;
}
