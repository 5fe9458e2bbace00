// The end of a test program that made HTTP requests. WinHTTP starts its idle-connection thread
// when it first keeps a connection, which may be the program's last request. Under 32-bit Wine a
// process that ends while such a thread still starts can die of SIGSEGV in the thread's teardown
// and lose its exit code, so the program lets it start first.
#pragma once

#include <windows.h>

inline void LetStartingThreadsStart()
{
    Sleep(50);
}
