// The launcher's progress callback.
#include "bootstrap/BootStrapCallback.h"

#include "bootstrap/CancelCheck.h"
#include "bootstrap/UiThread.h"
#include "framework/core/Strings.h"

namespace {
// Adds up byte counts under one lock and turns them into percentage lines for the UI thread. Begin
// opens a phase, the Add methods feed it, Report throttles the lines and the last expected End
// posts the full percentage. Zero and Report rely on their caller holding the lock.
constexpr uint32_t kReportIntervalMs = 333;
}

namespace CKest {

int32_t PhasePercentage(int64_t total, int64_t done, int64_t processed)
{
    if (total <= 0) {
        return 0;
    }
    // A byte counts twice, once received and once decoded: total 1000, done 1000 and processed 500
    // give 1500 * 100 / 2000 = 75.
    float percent = static_cast<float>(processed + done) * 100.0f / static_cast<float>(2 * total);
    if (!(percent > 0.0f)) {
        return 0;
    }
    return percent >= 100.0f ? 100 : static_cast<int32_t>(percent);
}

BootStrapCallback::BootStrapCallback(TickSource ticks) : ticks(ticks) {}

BootStrapCallback::~BootStrapCallback() = default;

void BootStrapCallback::Zero()
{
    total = 0;
    done = 0;
    processed = 0;
    skipped = 0;
    partsLeft = 0;
}

void BootStrapCallback::Begin(int64_t totalBytes, int32_t endCount)
{
    ScopedLock guard(lock);
    Zero();
    total = totalBytes;
    partsLeft = endCount;
    lastReportTick = ticks();
}

void BootStrapCallback::End()
{
    ScopedLock guard(lock);
    // Surplus calls drive the count below zero and post nothing.
    if (partsLeft-- == 1) {
        Post("100 0 0");
    }
}

void BootStrapCallback::Reset()
{
    ScopedLock guard(lock);
    Zero();
    Post("0 0 0");
}

void BootStrapCallback::AddSkipped(uint64_t bytes)
{
    // Skipped bytes count as done but cause no line themselves; they show in the next report.
    ScopedLock guard(lock);
    skipped += static_cast<int64_t>(bytes);
    done += static_cast<int64_t>(bytes);
}

void BootStrapCallback::AddDownloaded(uint64_t bytes)
{
    ScopedLock guard(lock);
    done += static_cast<int64_t>(bytes);
    Report();
}

void BootStrapCallback::AddProcessed(uint64_t bytes)
{
    ScopedLock guard(lock);
    processed += static_cast<int64_t>(bytes);
    Report();
}

void BootStrapCallback::ClearCounters()
{
    ScopedLock guard(lock);
    Zero();
}

void BootStrapCallback::Post(const std::string& line)
{
    PostUiLine(line);
}

bool BootStrapCallback::ShouldContinue()
{
    if (IsCancelled()) {
        return false;
    }
    return cancelWord.Get() == 0;
}

BootStrapCallback::Counts BootStrapCallback::GetCounts()
{
    ScopedLock guard(lock);
    return Counts{total, done, skipped, processed, partsLeft};
}

void BootStrapCallback::Report()
{
    uint32_t now = ticks();
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x140 is 336
    // ms, so a line is due.
    if (now - lastReportTick < kReportIntervalMs) {
        return;
    }
    lastReportTick = now;
    Post(FormatString("%d 0 0", static_cast<int>(PhasePercentage(total, done, processed))));
}

}  // namespace CKest
