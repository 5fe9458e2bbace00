// The threads' crash guard over SetUnhandledExceptionFilter, the thread manager's start hook and
// the C++ run time's terminate handler. Each guarded thread keeps its location text in a
// thread-local slot, which the filter reads.
#include "bootstrap/CrashGuard.h"

#include "bootstrap/CrashReporter.h"
#include "bootstrap/ProcessEnd.h"
#include "framework/core/ThreadManager.h"

#include <cstdlib>
#include <exception>

namespace {

constexpr int kHandledCrashExitCode = 1;
constexpr DWORD kCppExceptionCode = 0xE06D7363;
// The codes of the GCC unwinder's own exceptions (x86_64): one that no frame takes reaches the
// filter and must go back to the unwinder, which then calls std::terminate.
constexpr DWORD kGccCodeMask = 0x20FFFFFF;
constexpr DWORD kGccCode = 0x20474343;
// Room that a guarded thread keeps after a stack overflow: enough for the filter to hand the
// report to a thread of its own (CrashReporter.cpp).
constexpr ULONG kStackGuarantee = 32 * 1024;

DWORD g_locationSlot = TLS_OUT_OF_INDEXES;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

const char kMainLocation[] = "WinMain";
const char kThreadLocation[] = "ThreadProc";

void GuardCurrentThread(const char* location)
{
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    TlsSetValue(g_locationSlot, const_cast<char*>(location));
}

void GuardStartedThread()
{
    GuardCurrentThread(kThreadLocation);
}

[[noreturn]] void RaiseUncaughtCppException()
{
    RaiseException(kCppExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    std::abort();
}

LONG WINAPI GuardedThreadsFilter(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if ((record.ExceptionCode & kGccCodeMask) == kGccCode && (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    const char* location = static_cast<const char*>(TlsGetValue(g_locationSlot));
    if (location != nullptr && CrashReportOfAnotherThread()) {
        // That thread ends the process once its report is written; ending it now would cut
        // the report short.
        Sleep(INFINITE);
    }
    if (location != nullptr && ReportCrash(exception, location)) {
        EndProcessAtOnce(kHandledCrashExitCode);
    }
    if (g_previousFilter != nullptr) {
        return g_previousFilter(exception);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int RunGuarded(int (*body)(HINSTANCE), HINSTANCE instance)
{
    g_locationSlot = TlsAlloc();
    if (g_locationSlot != TLS_OUT_OF_INDEXES) {
        GuardCurrentThread(kMainLocation);
        SetThreadStartHook(GuardStartedThread);
    }
    g_previousFilter = SetUnhandledExceptionFilter(GuardedThreadsFilter);
    g_previousTerminate = std::set_terminate(RaiseUncaughtCppException);
    int result = body(instance);
    std::set_terminate(g_previousTerminate);
    SetUnhandledExceptionFilter(g_previousFilter);
    if (g_locationSlot != TLS_OUT_OF_INDEXES) {
        SetThreadStartHook(nullptr);
        TlsFree(g_locationSlot);
        g_locationSlot = TLS_OUT_OF_INDEXES;
    }
    return result;
}
