// Recursive lock depth, scope guard release, and counters under contention.
#include "framework/core/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One action and the state expected right after it. Depth is -1 when the mutex is free and 0 when
// it is held once, so each further lock by the holder adds one.
struct DepthStep {
    const char* action;  // "lock" or "unlock"
    int32_t depth;
    bool locked;
};

TEST(MutexTest, RecursiveDepthFollowsEveryLockAndUnlock)
{
    // Three locks reach depth 2 and three unlocks return to -1. The last pair shows that a fully
    // released mutex can be taken again.
    const DepthStep steps[] = {
        {"lock", 0, true}, {"lock", 1, true}, {"lock", 2, true},
        {"unlock", 1, true}, {"unlock", 0, true}, {"unlock", -1, false},
        {"lock", 0, true}, {"unlock", -1, false},
    };
    Mutex mutex;
    EXPECT_EQ(mutex.GetDepth(), -1);
    EXPECT_FALSE(mutex.IsLocked());
    for (const DepthStep& step : steps) {
        if (std::string(step.action) == "lock") {
            mutex.Lock();
        } else {
            mutex.Unlock();
        }
        EXPECT_EQ(mutex.GetDepth(), step.depth) << step.action;
        EXPECT_EQ(mutex.IsLocked(), step.locked) << step.action;
    }
}

TEST(MutexTest, ScopedLockReleasesOnceWhetherEarlyOrAtScopeEnd)
{
    Mutex mutex;
    {
        ScopedLock outer(mutex);
        EXPECT_TRUE(outer.IsLocked());
        {
            ScopedLock inner(&mutex);
            // Both guards hold the mutex on this one thread, so the depth is 1, not 0.
            EXPECT_EQ(mutex.GetDepth(), 1);
            inner.Unlock();
            EXPECT_FALSE(inner.IsLocked());
            EXPECT_EQ(mutex.GetDepth(), 0);
            // A second Unlock must do nothing; if it released again, it would drop the hold that
            // belongs to outer.
            inner.Unlock();
            EXPECT_EQ(mutex.GetDepth(), 0);
        }
        // The inner guard's destructor has run by now and must not release again either.
        EXPECT_EQ(mutex.GetDepth(), 0);
    }
    EXPECT_EQ(mutex.GetDepth(), -1);
    EXPECT_FALSE(mutex.IsLocked());

    // A guard over no mutex is allowed and reports that it holds nothing.
    ScopedLock none(static_cast<Mutex*>(nullptr));
    EXPECT_FALSE(none.IsLocked());
}

// Several threads do a read-modify-write of a plain integer under the lock (recursively taken)
// and move an AtomicCounter up and down; no update may be lost.
class Hammer : public CKest::ThreadBase {
public:
    // Keeps references only, so the mutex, the integer and the counters must outlive the running
    // thread.
    Hammer(Mutex& mutex, int64_t& shared, AtomicCounter& up, AtomicCounter& down, int rounds)
        : m_mutex(mutex), m_shared(shared), m_up(up), m_down(down), m_rounds(rounds) {}

    void Run() override
    {
        for (int i = 0; i < m_rounds; ++i) {
            ScopedLock outer(m_mutex);
            // The second lock by the same thread must deepen the hold instead of blocking, or the
            // first round would never end.
            ScopedLock inner(m_mutex);
            int64_t value = m_shared;
            // Every 64th round the thread offers up its time slice between the read and the write.
            // Without a working lock another thread could then read the same value, and one of the
            // two additions would be lost.
            if ((i & 63) == 0) {
                Sleep(0);
            }
            m_shared = value + 1;
            m_up.Increment();
            m_down.Decrement();
        }
    }

private:
    Mutex& m_mutex;
    int64_t& m_shared;
    AtomicCounter& m_up;
    AtomicCounter& m_down;
    int m_rounds;
};

TEST(MutexTest, LockAndCountersLoseNoUpdateAcrossThreads)
{
    const int kThreads = 6;
    const int kRounds = 20000;
    Mutex mutex;
    int64_t shared = 0;
    AtomicCounter up;
    // Starts at 6 * 20000 = 120000, the total number of decrements, so it ends at exactly 0 if
    // none is lost.
    AtomicCounter down(kThreads * kRounds);
    std::vector<std::unique_ptr<Hammer>> hammers;
    for (int i = 0; i < kThreads; ++i) {
        hammers.emplace_back(new Hammer(mutex, shared, up, down, kRounds));
    }
    for (auto& hammer : hammers) {
        ASSERT_TRUE(g_threadManager.StartThread(hammer.get()));
    }
    for (auto& hammer : hammers) {
        ASSERT_TRUE(g_threadManager.WaitThread(hammer.get(), 60000));
    }
    // Each round adds one, so the plain integer must reach 120000 too; it is read only after all
    // joins.
    EXPECT_EQ(shared, int64_t(kThreads) * kRounds);
    EXPECT_EQ(up.Get(), kThreads * kRounds);
    EXPECT_EQ(down.Get(), 0);
    // Every recursive hold was given back: a leftover one would leave the depth at 0 or more.
    EXPECT_EQ(mutex.GetDepth(), -1);
}

TEST(AtomicCounterTest, IncrementAndDecrementAnswerTheNewValue)
{
    AtomicCounter counter(5);
    EXPECT_EQ(counter.Get(), 5);
    EXPECT_EQ(counter.Increment(), 6);
    EXPECT_EQ(counter.Decrement(), 5);
    EXPECT_EQ(counter.Decrement(), 4);
    AtomicCounter atZero;
    // The counter does not stop at zero.
    EXPECT_EQ(atZero.Decrement(), -1);
}

}  // namespace
