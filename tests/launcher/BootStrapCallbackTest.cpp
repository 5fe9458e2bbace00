// The launcher's progress callback with its ticks and its posts taken over by the test: the
// percentage rule and its edge totals, the 333 ms throttle and the tick wrap, End, Reset and
// Begin, exact counts from four threads, and ShouldContinue on the cancel word and on the UI
// thread's "Shutdown" (last: that stop is process-wide).
#include "bootstrap/BootStrapCallback.h"
#include "bootstrap/CancelCheck.h"
#include "tests/support/CancelWordChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using CKest::BootStrapCallback;

namespace {

// Drives the progress callback with a clock that reads g_now and, where posted lines matter, a
// subclass that collects them in a vector. A test sets the clock, calls Begin with a total and a
// number of parts, adds counts, and then looks at the lines or at GetCounts. Posts depend on the
// ticks elapsed, so g_now has to move on before the call that should produce a line.
DWORD g_now = 0;

DWORD WINAPI FakeTicks()
{
    return g_now;
}

class RecordingCallback : public BootStrapCallback {
public:
    RecordingCallback() : BootStrapCallback(FakeTicks) {}
    void Post(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

constexpr int64_t kGiB = int64_t(1) << 30;

}  // namespace

TEST(BootStrapCallbackTest, PercentageOfAPhase)
{
    struct Case {
        int64_t total;
        int64_t downloaded;
        int64_t processed;
        int64_t skipped;
        const char* line;
    };
    // The percentage is downloaded plus processed over twice the total, and skipped bytes count as
    // downloaded: (100 + 400 + 0) / 2000 gives 25. Results above 100 are capped, and a total of
    // zero or less gives 0. The 3 GiB case needs 64-bit sums.
    const Case cases[] = {
        {0, 5000, 5000, 0, "0 0 0"},
        {1000, 1000, 500, 0, "75 0 0"},
        {1000, 1000, 1000, 0, "100 0 0"},
        {1000, 4000, 3000, 0, "100 0 0"},
        {-1, 1000, 1000, 0, "0 0 0"},
        {3 * kGiB, 3 * kGiB, 3 * kGiB / 2, 0, "75 0 0"},
        {1000, 100, 0, 400, "25 0 0"},
        {1000, 600, 1000, 400, "100 0 0"},
    };
    for (const Case& c : cases) {
        RecordingCallback callback;
        g_now = 10000;
        callback.Begin(c.total, 1);
        callback.AddSkipped(static_cast<uint64_t>(c.skipped));
        callback.AddProcessed(static_cast<uint64_t>(c.processed));
        EXPECT_TRUE(callback.lines.empty()) << c.total;
        // The clock has stood still since Begin, so nothing was posted. After this step only the
        // last call posts, and its single line covers all the counts.
        g_now += 1000;
        callback.AddDownloaded(static_cast<uint64_t>(c.downloaded));
        ASSERT_EQ(1u, callback.lines.size()) << c.total;
        EXPECT_EQ(c.line, callback.lines[0]) << c.total << " " << c.downloaded << " " << c.processed;
    }
    EXPECT_EQ(0, CKest::PhasePercentage(-5 * kGiB, 1, 1));
    // 199 / 200 is 99.5 percent and is cut to 99, so 100 does not show before everything is done.
    EXPECT_EQ(99, CKest::PhasePercentage(100, 100, 99));
}

TEST(BootStrapCallbackTest, ReportsAtMostEvery333Milliseconds)
{
    // The second start wraps: 0xFFFFFF00 + 333 is 77, and the unsigned difference is still 333.
    // Comparing the tick values directly would fail there.
    const DWORD starts[] = {1000, 0xFFFFFF00u};
    for (DWORD start : starts) {
        RecordingCallback callback;
        g_now = start;
        callback.Begin(1000, 2);
        g_now = start + 332;
        callback.AddDownloaded(10);
        EXPECT_TRUE(callback.lines.empty()) << start;
        g_now = start + 333;
        callback.AddProcessed(10);
        EXPECT_EQ(std::vector<std::string>{"1 0 0"}, callback.lines) << start;
        // Only 167 ms have passed since the line posted at 333, so this call adds none.
        g_now = start + 500;
        callback.AddDownloaded(10);
        EXPECT_EQ(1u, callback.lines.size()) << start;
        // The last End posts at once, throttle or not.
        callback.End();
        // The parts left go from 2 to 1, 0 and -1. The three calls together add one line, so an
        // extra End does not post 100 again.
        callback.End();
        callback.End();
        EXPECT_EQ((std::vector<std::string>{"1 0 0", "100 0 0"}), callback.lines) << start;
        EXPECT_EQ(-1, callback.GetCounts().partsLeft);
    }
}

TEST(BootStrapCallbackTest, ResetBeginAndClearZeroTheCounts)
{
    RecordingCallback callback;
    g_now = 0;
    // Counts added before Begin make its zeroing visible.
    callback.AddDownloaded(500);
    callback.AddProcessed(700);
    callback.AddSkipped(100);
    callback.Begin(1000, 3);
    BootStrapCallback::Counts counts = callback.GetCounts();
    EXPECT_EQ(1000, counts.total);
    EXPECT_EQ(3, counts.partsLeft);
    EXPECT_EQ(0, counts.done + counts.processed + counts.skipped);
    callback.AddDownloaded(5);
    callback.Reset();
    counts = callback.GetCounts();
    EXPECT_EQ(0, counts.total + counts.done + counts.processed + counts.skipped + counts.partsLeft);
    EXPECT_EQ("0 0 0", callback.lines.back());
    callback.AddSkipped(9);
    size_t posted = callback.lines.size();
    // Unlike Reset, which posts "0 0 0", this clears the counts without a line. The 9 skipped
    // bytes before it make done nonzero.
    callback.ClearCounters();
    EXPECT_EQ(0, callback.GetCounts().done);
    EXPECT_EQ(posted, callback.lines.size());
}

TEST(BootStrapCallbackTest, FourThreadsCountExactly)
{
    BootStrapCallback callback(FakeTicks);
    // Set before the threads start and left alone while they run, so reading it from all of them
    // is no data race.
    g_now = 0;
    callback.Begin(kGiB, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&callback] {
            for (int i = 0; i < 20000; ++i) {
                callback.AddDownloaded(4096);
                callback.AddProcessed(4096);
                callback.AddSkipped(1);
                callback.End();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    BootStrapCallback::Counts counts = callback.GetCounts();
    // Each round puts 4096 downloaded and 1 skipped byte into done, which gives 327760000 and
    // still fits the int arithmetic. A lost update in any thread would make the sum smaller.
    EXPECT_EQ(4 * 20000 * 4097, counts.done);
    EXPECT_EQ(4 * 20000 * 4096, counts.processed);
    EXPECT_EQ(4 * 20000, counts.skipped);
    EXPECT_EQ(1 - 4 * 20000, counts.partsLeft);
}

TEST(BootStrapCallbackTest, ShouldContinueOnTheCancelWordAndOnShutdown)
{
    BootStrapCallback callback(FakeTicks);
    ExpectCancelWordCounts(callback);
    UiEventQueue.Push("Shutdown");
    EXPECT_FALSE(callback.ShouldContinue());
    // The cancel word is still 0, so the stop came from the event. The next call answers false
    // without another push, which shows that the stop lasts.
    EXPECT_EQ(0, callback.cancelWord.Get());
    EXPECT_FALSE(callback.ShouldContinue());
}
