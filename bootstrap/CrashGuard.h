// The structured-exception guard around the launcher's run on the main thread. mingw has no
// __try/__except, so the guard is a top-level exception filter that acts for the main thread
// only; other threads' exceptions go on as before. Installed and removed on the main thread.
#pragma once

#include <windows.h>

// EXCEPTION_EXECUTE_HANDLER when the crash reporter started the crash report program,
// otherwise EXCEPTION_CONTINUE_SEARCH.
LONG WINAPI WinMainExceptionFilter(EXCEPTION_POINTERS* exception);

// Runs body(instance) under the guard and returns its value. When the filter asks for the
// handler, the process ends with exit code 1 (the value the entry point returns after a
// handled crash), since a top-level filter cannot unwind to the caller.
int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance);
