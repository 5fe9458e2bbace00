// The cancel check: a "Shutdown" line from the UI thread stops the start-up, the next check
// counts one user cancel; an error path's stop is never counted as the user's. The counters
// are process-wide, so ctest runs each case in a process of its own (by filter).
#include "bootstrap/CancelCheck.h"
#include "tests/launcher/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CancelCheckTest : public ::testing::Test {
protected:
    void SetUp() override { g_bootLog = &log; }
    void TearDown() override { g_bootLog = nullptr; }
    RecordingLog log;
};

TEST_F(CancelCheckTest, ShutdownLineCountsOneUserCancel)
{
    EXPECT_FALSE(IsCancelled());
    UiEventQueue.Push("Initialised");
    UiEventQueue.Push("Play");
    UiEventQueue.Push("Play LowDetail");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(IsCancelled());
    }
    EXPECT_EQ(QuitCounter.Get(), 0);

    UiEventQueue.Push("Shutdown");
    EXPECT_TRUE(IsCancelled());
    EXPECT_EQ(QuitCounter.Get(), 1);
    EXPECT_EQ(CancelCounter.Get(), 0);
    EXPECT_EQ(UserCancelCounter.Get(), 0);
    EXPECT_EQ(log.Count("User cancelled!"), 0u);

    EXPECT_TRUE(IsCancelled());
    EXPECT_EQ(CancelCounter.Get(), 1);
    EXPECT_EQ(UserCancelCounter.Get(), 1);
    EXPECT_EQ(log.Count("User cancelled!"), 1u);

    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([] {
            for (int j = 0; j < 50; ++j) {
                EXPECT_TRUE(IsCancelled());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(CancelCounter.Get(), 201);
    EXPECT_EQ(UserCancelCounter.Get(), 1);
    EXPECT_EQ(log.Count("User cancelled!"), 1u);
    EXPECT_EQ(QuitCounter.Get(), 1);
}

TEST_F(CancelCheckTest, ConcurrentFirstCountsOnce)
{
    UiEventQueue.Push("Shutdown");
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([] {
            for (int j = 0; j < 200; ++j) {
                IsCancelled();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(QuitCounter.Get(), 1);
    EXPECT_EQ(UserCancelCounter.Get(), 1);
    EXPECT_EQ(log.Count("User cancelled!"), 1u);
}

TEST_F(CancelCheckTest, ErrorPathStopIsNotTheUsers)
{
    EXPECT_FALSE(IsCancelled());
    StopWithoutUserCancel();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsCancelled());
    }
    EXPECT_EQ(QuitCounter.Get(), 1);
    EXPECT_EQ(CancelCounter.Get(), 4);
    EXPECT_EQ(UserCancelCounter.Get(), 0);
    EXPECT_EQ(log.Count("User cancelled!"), 0u);
}

}  // namespace
