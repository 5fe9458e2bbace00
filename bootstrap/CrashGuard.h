// The crash guard of the launcher's threads. mingw has no __try/__except, so the guard is a
// top-level exception filter; it acts for the threads that run under it (the main thread's run,
// "WinMain", and every thread the thread manager starts meanwhile, "ThreadProc"), and the
// exceptions of other threads go on as before. A C++ exception that nothing catches ends in
// std::terminate, whose handler raises it as the structured exception "a Microsoft C++
// Exception" for the same filter. Installed and removed on the main thread.
#pragma once

#include <windows.h>

// Runs body(instance) under the guard and returns its value. When the crash reporter started
// the crash report program, the process ends with exit code 1 (the value the entry point
// returns after a handled crash), since a top-level filter cannot unwind to the caller; a
// thread's handled crash ends it the same way. Otherwise the exception goes on to the filter
// that was installed before, or to the system.
int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance);
