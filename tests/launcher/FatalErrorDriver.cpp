// Test program for the fatal errors, the crash guard and a cancelled start-up: opens the
// launcher's log in its own folder, loads the translations compiled into it, points the
// connectivity probe at the given addresses and raises one fatal error, or crashes under the
// main thread's guard; or runs the whole launcher after the UI thread's "Shutdown" line, with a
// failure already held by the archive layer, or with the asset store's name taken by an event.
// Single-threaded; never returns normally from a raise or a crash.
//
//   launcher_fatal_driver.exe code <number> <maker address> <public address>
//   launcher_fatal_driver.exe text <message>
//   launcher_fatal_driver.exe crash | crash-write
//   launcher_fatal_driver.exe crash-unguarded-thread   (a thread not started by the thread manager faults)
//   launcher_fatal_driver.exe second-report   (two reports in one process; exit code 10 + the second's result)
//   launcher_fatal_driver.exe cancelled-run [launcher options...]
//   launcher_fatal_driver.exe archive-failure [launcher options...]
//   launcher_fatal_driver.exe store-taken [launcher options...]
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/ConnectivityProbe.h"
#include "bootstrap/CrashGuard.h"
#include "bootstrap/CrashReporter.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/TranslationResource.h"
#include "framework/assets/ArchiveAssetManager.h"
#include "framework/fileal/ArchiveErrors.h"
#include "tests/launcher/DriverStart.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

int CrashingRun(HINSTANCE)
{
    volatile int* nowhere = nullptr;
    return *nowhere;
}

int WritingCrashRun(HINSTANCE)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

DWORD WINAPI FaultingThread(void*)
{
    volatile int* nowhere = nullptr;
    return static_cast<DWORD>(*nowhere);
}

// The fault of a thread that the launcher did not start goes on to the system.
int UnguardedThreadCrashRun(HINSTANCE)
{
    HANDLE thread = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
    }
    return 3;
}

// Reports a made-up breakpoint twice: the first report removes its files, the second must write
// none and start nothing.
int TwoReports()
{
    CONTEXT context = {};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_BREAKPOINT;
    EXCEPTION_POINTERS pointers = {&record, &context};
    if (!ReportCrash(&pointers, "WinMain")) {
        return 3;
    }
    DeleteFileW(L"ERRORLOG.TXT");
    DeleteFileW(L"CRASH.DMP");
    return 10 + (ReportCrash(&pointers, "WinMain") ? 1 : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"cancelled-run") {
        // The start of the UI thread takes the first line as the thread's first; the second is
        // the "Shutdown" the start-up sees.
        UiEventQueue.Push("Shutdown");
        UiEventQueue.Push("Shutdown");
        return RunGuarded(RunBootstrapper, GetModuleHandleW(nullptr));
    }
    if (mode == L"archive-failure") {
        SetFileSystemError(ErrFailedToOpenFile);
        return RunGuarded(RunBootstrapper, GetModuleHandleW(nullptr));
    }
    if (mode == L"store-taken") {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kAssetStoreMutexName);
        if (event == nullptr) {
            return 3;
        }
        return RunGuarded(RunBootstrapper, GetModuleHandleW(nullptr));
    }

    DriverStart driver;
    LoadTranslationResource();

    if (mode == L"code" && argc == 5) {
        SetConnectivityProbeAddresses(argv[3], argv[4]);
        FatalError(static_cast<int>(wcstol(argv[2], nullptr, 10)));
    }
    if (mode == L"text" && argc == 3) {
        FatalErrorTextW(argv[2]);
    }
    if (mode == L"crash") {
        return RunGuarded(CrashingRun, g_instanceHandle);
    }
    if (mode == L"crash-write") {
        return RunGuarded(WritingCrashRun, g_instanceHandle);
    }
    if (mode == L"crash-unguarded-thread") {
        return RunGuarded(UnguardedThreadCrashRun, g_instanceHandle);
    }
    if (mode == L"second-report") {
        return TwoReports();
    }
    return 3;
}
