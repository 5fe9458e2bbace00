// The main thread's crash guard over SetUnhandledExceptionFilter.
#include "bootstrap/CrashGuard.h"

#include "bootstrap/CrashReporter.h"
#include "bootstrap/ProcessEnd.h"

namespace {

// Runs the body with a process-wide exception filter in place and ends the process once a crash of
// the guarded thread has been handled. Exceptions of other threads, and crashes the reporter did
// not handle, go to the filter that was installed before.
constexpr int kHandledCrashExitCode = 1;

DWORD g_guardedThreadId = 0;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

LONG WINAPI MainThreadFilter(EXCEPTION_POINTERS* exception)
{
    if (GetCurrentThreadId() == g_guardedThreadId &&
        WinMainExceptionFilter(exception) == EXCEPTION_EXECUTE_HANDLER) {
        EndProcessAtOnce(kHandledCrashExitCode);
    }
    if (g_previousFilter != nullptr) {
        return g_previousFilter(exception);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

LONG WINAPI WinMainExceptionFilter(EXCEPTION_POINTERS* exception)
{
    return ReportCrash(exception, "WinMain") ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance)
{
    // Set before the filter goes in, because the filter compares against it from its first call
    // on.
    g_guardedThreadId = GetCurrentThreadId();
    g_previousFilter = SetUnhandledExceptionFilter(MainThreadFilter);
    int result = body(instance);
    SetUnhandledExceptionFilter(g_previousFilter);
    g_guardedThreadId = 0;
    return result;
}
