// The crash reporter called by the crash guard's exception filter: writes "ERRORLOG.TXT" and
// "CRASH.DMP" beside the launcher and starts "ZorFault.exe". Runs on the crashing thread, or
// after a stack overflow on a thread of its own while the crashing one waits, with Windows
// calls and fixed buffers. One report per process: the first call acts, later ones return false.
#pragma once

#include <windows.h>

#include <cstdint>

// True when the crash report program was started. Called on the crashing thread.
bool ReportCrash(EXCEPTION_POINTERS* exception, const char* location);
// Whether the crash of a thread other than the calling one has been reported or is being
// reported: the process then ends through that thread's crash guard, not another way.
bool CrashReportOfAnotherThread();
// The report of the exception of the thread threadId.
bool WriteCrashFiles(EXCEPTION_POINTERS* exception, const wchar_t* location, DWORD threadId);
// A minidump of the normal kind of the exception of the thread threadId, through dbghelp.dll
// from the system directory.
void WriteMiniDump(HANDLE file, EXCEPTION_POINTERS* exception, DWORD threadId);

// "an Access Violation" and the like; "an Unknown exception type" for other codes.
const wchar_t* DescribeException(uint32_t code);
// The name of a Windows version by its platform id, major, minor and low 16 bits of the build.
const wchar_t* WindowsVersionName(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build);
// The running system's name and its "major.minor.build" text (capacity in characters each).
void GetWindowsVersionName(wchar_t* name, size_t nameCapacity, wchar_t* version, size_t versionCapacity);
// Local "month/day/year hh:mm:ss" (seconds in steps of two), or the empty text on failure.
void FormatFileTime(const FILETIME& time, wchar_t* text, size_t capacity);
// The part after the last backslash, or the whole path.
const wchar_t* FileNamePart(const wchar_t* path);
