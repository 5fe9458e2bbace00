// The download scheduler with stub workers: how many run at once, which start, what it
// answers, after a cancel and with a worker whose start is refused; every worker is deleted.
#include "tests/support/StubAssetManager.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/UpdaterThreads.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <vector>

namespace {

struct Tally {
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> deleted{0};
    std::atomic<int> posted{0};
    std::set<int> started;
    CRITICAL_SECTION lock;
    Tally() { InitializeCriticalSection(&lock); }
    ~Tally() { DeleteCriticalSection(&lock); }
};

class StubWorker : public CKest::Thread<bool> {
public:
    // A worker of the first wave waits (at most 5 s) until gather workers run at once, so the
    // count does not depend on how fast threads start on a busy machine.
    StubWorker(ThreadMessageQueue<bool>* queue, Tally& tally, int index, bool result, int gather)
        : CKest::Thread<bool>(queue), tally(tally), index(index), result(result), gather(gather)
    {
    }
    ~StubWorker() override { ++tally.deleted; }
    void Run() override
    {
        EnterCriticalSection(&tally.lock);
        tally.started.insert(index);
        LeaveCriticalSection(&tally.lock);
        const int now = ++tally.running;
        int seen = tally.mostRunning.load();
        while (now > seen && !tally.mostRunning.compare_exchange_weak(seen, now)) {
        }
        for (int waited = 0; tally.running.load() < gather && waited < 5000; waited += 10) {
            Sleep(10);
        }
        Sleep(50);
        --tally.running;
        ++tally.posted;
        Post(result);
    }

private:
    Tally& tally;
    int index;
    bool result;
    int gather;
};

// Says stop once the given number of results has been posted.
class CancelAfter : public CKest::AssetManagerProgressCallback {
public:
    CancelAfter(Tally& tally, int results) : tally(tally), results(results) {}
    bool ShouldContinue() override { return results < 0 || tally.posted.load() < results; }

private:
    Tally& tally;
    int results;
};

// A worker that has already run and finished: the thread manager refuses to start it again.
class FinishedWorker : public CKest::Thread<bool> {
public:
    FinishedWorker(ThreadMessageQueue<bool>* queue, Tally& tally) : CKest::Thread<bool>(queue), tally(tally) {}
    ~FinishedWorker() override { ++tally.deleted; }
    void Run() override {}

private:
    Tally& tally;
};

struct Case {
    const char* label;
    std::vector<bool> results;
    int maxRunning;
    int cancelAfter;  // results posted before ShouldContinue says stop; -1 never
    int refused;      // index of a worker whose start is refused; -1 none
    int mostRunning;
    std::set<int> started;
    bool answer;
};

TEST(SchedulerTest, Table)
{
    const std::vector<Case> cases = {
        {"one worker", {true}, 3, -1, -1, 1, {0}, true},
        {"two together", {true, true}, 3, -1, -1, 2, {0, 1}, true},
        {"three of seven at once", {true, true, true, true, true, true, true}, 3, -1, -1, 3, {0, 1, 2, 3, 4, 5, 6}, true},
        {"one false result", {true, false, true, true}, 3, -1, -1, 3, {0, 1, 2, 3}, false},
        {"one at a time", {true, true, true}, 1, -1, -1, 1, {0, 1, 2}, true},
        {"fourth skipped after a cancel", {true, true, true, true}, 3, 1, -1, 3, {0, 1, 2}, true},
        {"cancel keeps a false result", {false, true, true, true}, 3, 1, -1, 3, {0, 1, 2}, false},
        {"refused start counts false", {true, true, true, true}, 3, -1, 1, 3, {0, 2, 3}, false},
        {"refused last start", {true, true}, 1, -1, 1, 1, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tally tally;
        CancelAfter callback(tally, c.cancelAfter);
        // The installed manager is silent: only the batch's own callback may stop it.
        StubAssetManager installed;
        g_assetManager = &installed;
        ThreadMessageQueue<bool> results;
        std::list<CKest::Thread<bool>*> workers;
        int firstWave = 0;
        for (size_t i = 0; i < c.results.size(); ++i) {
            if (int(i) == c.refused) {
                FinishedWorker* finished = new FinishedWorker(&results, tally);
                ASSERT_TRUE(g_threadManager.StartThread(finished));
                ASSERT_TRUE(g_threadManager.WaitThread(finished, 5000));
                workers.push_back(finished);
            } else {
                const int gather = firstWave++ < c.mostRunning ? c.mostRunning : 0;
                workers.push_back(new StubWorker(&results, tally, int(i), c.results[i], gather));
            }
        }
        UpdaterBatch batch;
        batch.workers = &workers;
        batch.results = &results;
        batch.maxRunning = c.maxRunning;
        batch.callback = &callback;
        EXPECT_EQ(RunUpdaterThreads(batch), c.answer);
        EXPECT_EQ(tally.mostRunning.load(), c.mostRunning);
        EXPECT_EQ(tally.started, c.started);
        EXPECT_EQ(tally.deleted.load(), int(c.results.size()));
        EXPECT_TRUE(workers.empty());
        g_assetManager = nullptr;
    }
}

}  // namespace
