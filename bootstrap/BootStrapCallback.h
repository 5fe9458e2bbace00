// The launcher's progress callback: counts the bytes of the current download phase under a
// lock, turns them at most once every 333 ms into a percentage line for the UI thread, passes
// status lines on, and answers the engine's question with the launcher's cancel check. Owned
// by the main object; the asset engine calls it from the main thread and its worker threads.
#pragma once

#include "framework/assets/AssetManagerProgressCallback.h"
#include "framework/core/Mutex.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace CKest {

class BootStrapCallback : public AssetManagerProgressCallback {
public:
    // Where the milliseconds of the report throttle come from; GetTickCount outside tests.
    using TickSource = DWORD(WINAPI*)();

    explicit BootStrapCallback(TickSource ticks = &GetTickCount);
    ~BootStrapCallback() override;

    // A new phase: the total and the End calls to expect; the byte counts start from zero.
    void Begin(int64_t totalBytes, int32_t endCount) override;
    // The step of the expected End calls from 1 to 0 posts "100 0 0".
    void End() override;
    // Zeroes everything and posts "0 0 0".
    void Reset() override;
    void AddSkipped(uint64_t bytes) override;
    void AddDownloaded(uint64_t bytes) override;
    void AddProcessed(uint64_t bytes) override;
    void ClearCounters() override;
    // To the UI thread while it exists; dropped otherwise.
    void Post(const std::string& line) override;
    // False once the launcher's cancel check sees a stop, or while the cancel word is raised.
    bool ShouldContinue() override;

    struct Counts {
        int64_t total;
        int64_t done;
        int64_t skipped;
        int64_t processed;
        int32_t partsLeft;
    };
    Counts GetCounts();

private:
    // Posts the percentage line unless the last one is less than 333 ms old; lock held.
    void Report();
    void Zero();

    int64_t total = 0;
    int64_t done = 0;
    int64_t skipped = 0;
    int32_t partsLeft = 0;
    int64_t processed = 0;
    Mutex lock;
    uint32_t lastReportTick = 0;
    TickSource ticks;
};

// The whole percentage of a phase: received and decoded bytes against twice the total, 0 for a
// total of 0 or less, clamped to 0..100 before truncation.
int32_t PhasePercentage(int64_t total, int64_t done, int64_t processed);

}  // namespace CKest
