// Benchmark of the launcher's progress callback: four threads report 4 KiB blocks (downloaded,
// then decoded) for 2 s while the real UI thread drains the percentage lines into a user-
// interface library, against the same four threads adding the same counts under a bare
// critical section in the same run. Prints both rates, their ratio and the percentage lines
// per second, and whether the targets (a ratio of at least 0.5, at most 3 lines a second) hold.
//
//   progress_bench.exe <user-interface library path> [seconds]
#include "bootstrap/BootLog.h"
#include "bootstrap/BootStrapCallback.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiThread.h"
#include "tools/archive_bench/BenchClock.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr uint64_t kBlock = 4096;

std::wstring g_libraryPath;

HMODULE WINAPI LoadGivenLibrary(LPCWSTR)
{
    return LoadLibraryW(g_libraryPath.c_str());
}

// Counts the percentage lines on their way to the UI thread.
class CountingCallback : public CKest::BootStrapCallback {
public:
    void Post(const std::string& line) override
    {
        ++lines;
        BootStrapCallback::Post(line);
    }
    std::atomic<int64_t> lines{0};
};

// Runs body on four threads for the given time; the number of blocks reported in all.
template <typename Body>
int64_t RunThreads(DWORD milliseconds, Body body)
{
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            int64_t mine = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                body();
                ++mine;
            }
            blocks += mine;
        });
    }
    Sleep(milliseconds);
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    return blocks.load();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: progress_bench.exe <library path> [seconds]\n");
        return 3;
    }
    g_libraryPath = argv[1];
    double seconds = argc > 2 ? _wtof(argv[2]) : 2.0;
    DWORD milliseconds = static_cast<DWORD>(seconds * 1000.0);

    CKest::BootLogEnabled log(LogFile::kLevelInformation);
    g_bootLog = &log;
    SetUiLibraryLoader(LoadGivenLibrary);
    if (!LoadUiLibrary(false)) {
        fwprintf(stderr, L"cannot load %ls\n", g_libraryPath.c_str());
        return 2;
    }
    g_uiThread = new CKest::UIThread(&log, GetModuleHandleW(nullptr));
    if (!g_uiThread->AwaitFirstEvent()) {
        return 2;
    }
    g_uiThread->Post("@@ASYNC_OK@@");

    CountingCallback callback;
    callback.Begin(int64_t(1) << 50, 1);
    int64_t reported = RunThreads(milliseconds, [&callback] {
        callback.AddDownloaded(kBlock);
        callback.AddProcessed(kBlock);
    });

    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int64_t done = 0;
    int64_t processed = 0;
    int64_t bare = RunThreads(milliseconds, [&] {
        EnterCriticalSection(&section);
        done += static_cast<int64_t>(kBlock);
        LeaveCriticalSection(&section);
        EnterCriticalSection(&section);
        processed += static_cast<int64_t>(kBlock);
        LeaveCriticalSection(&section);
    });
    DeleteCriticalSection(&section);

    bool joined = StopUiThread();
    UnloadUiLibrary();
    double callbackRate = static_cast<double>(reported) / seconds;
    double bareRate = static_cast<double>(bare) / seconds;
    double ratio = bareRate > 0 ? callbackRate / bareRate : 0;
    double linesPerSecond = static_cast<double>(callback.lines.load()) / seconds;
    printf("threads %d, block %u bytes, %.1f s each\n", kThreads, static_cast<unsigned>(kBlock), seconds);
    printf("callback: %.0f blocks/s (%.1f MiB/s received and decoded)\n", callbackRate,
           callbackRate * 2 * kBlock / (1024.0 * 1024.0));
    printf("bare critical section: %.0f blocks/s\n", bareRate);
    printf("ratio callback/bare: %.3f (target at least 0.5)\n", ratio);
    PrintResult("progress callback / bare critical section", Figure(callbackRate, 0, "blocks/s"),
                Figure(bareRate, 0, "blocks/s"), ratio, 0.5);
    printf("percentage lines: %.2f per second (target at most 3)\n", linesPerSecond);
    printf("UI thread joined: %s\n", joined ? "yes" : "no");
    printf("targets met: %s\n", ratio >= 0.5 && linesPerSecond <= 3.0 ? "yes" : "no");
    return 0;
}
