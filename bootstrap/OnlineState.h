// Whether the computer works offline, and the system's request to go online, over WinINet
// unless a test gives other answers. Main thread.
#pragma once

#include <windows.h>

// The two WinINet questions.
struct ConnectivityQueries {
    BOOL(WINAPI* getConnectedState)(LPDWORD flags, DWORD reserved);
    BOOL(WINAPI* goOnline)(LPWSTR address, HWND owner, DWORD flags);
};

// Replaces the queries; null puts WinINet's back.
void SetConnectivityQueries(const ConnectivityQueries* queries);

// The connected state's flags hold the offline flag.
bool IsWorkingOffline();
// Asks the system to go online, naming the build's home page address; true when it agreed.
bool RequestGoOnline();
