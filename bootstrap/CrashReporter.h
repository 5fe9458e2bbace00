// The crash reporter called by the entry point's exception filter, on the crashing main thread.
#pragma once

#include <windows.h>

// True when the crash report program was started. This build writes no report yet and
// answers false, so the exception goes on to the system.
bool ReportCrash(EXCEPTION_POINTERS* exception, const char* location);
