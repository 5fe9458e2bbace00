// Starting, joining and posting through the thread manager: state flags, refused starts and
// posts, joins that time out, and producers that outlive the thread they post to.
#include "framework/core/Thread.h"
#include "framework/core/ScopedHandle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves its queue until told to quit; records the items and what it saw of itself.
class LineThread : public CKest::Thread<std::string> {
public:
    explicit LineThread(ThreadMessageQueue<std::string>* queue) : Thread(queue) {}
    void Run() override
    {
        runs.Increment();
        // Sampled inside Run, where the object must count as started and not yet as finished.
        sawStarted = IsStarted() && !IsFinished();
        sawThreadId = GetThreadId() == GetCurrentThreadId();
        alignas(16) double aligned[2] = {1.0, 2.0};
        // The low four address bits are zero on a 16-byte boundary. The compiler places the array
        // by assuming how the stack is aligned on entry, so a thread entered with another
        // alignment could fail here.
        stackAligned = (reinterpret_cast<uintptr_t>(aligned) & 15) == 0 && aligned[1] == 2.0;
        std::string line;
        // Waits without a time limit; any answer other than an item, such as quit, ends the loop
        // and with it the thread.
        while (m_queue->Pop(INFINITE, line) == kQueueItem) {
            lines.push_back(line);
        }
    }
    AtomicCounter runs;
    // Filled by the thread without a lock, as are the flags below, so the test reads them only
    // after the join.
    std::vector<std::string> lines;
    bool sawStarted = false;
    bool sawThreadId = false;
    bool stackAligned = false;
};

// Returns at once.
class QuickThread : public CKest::Thread<int> {
public:
    explicit QuickThread(ThreadMessageQueue<int>* queue) : Thread(queue) {}
    void Run() override { runs.Increment(); }
    AtomicCounter runs;
};

// Blocks until its event is set.
class GatedThread : public CKest::ThreadBase {
public:
    // Manual-reset and initially unset: once set it stays set, so the thread passes even if the
    // event was set before it began to wait.
    GatedThread() : gate(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void Run() override
    {
        entered.Increment();
        WaitForSingleObject(gate.Get(), INFINITE);
        // Uses the object after the wait, so the object has to live until the thread is joined.
        touchedAfterGate.Increment();
    }
    ScopedHandle gate;
    AtomicCounter entered;
    AtomicCounter touchedAfterGate;
};

// A MarkStarted that always refuses.
class RefusingThread : public CKest::Thread<int> {
public:
    explicit RefusingThread(ThreadMessageQueue<int>* queue) : Thread(queue) {}
    void Run() override { runs.Increment(); }
    bool MarkStarted(uint32_t) override { return false; }
    AtomicCounter runs;
};

int CountThreadsOfThisProcess()
{
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // check in the loop.
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) {
        // Callers assert a count above 0, so a failed snapshot cannot pass for a low count.
        return -1;
    }
    THREADENTRY32 entry;
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
         more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ++count;
        }
    }
    return count;
}

// The thread count once it has come down to limit, or after five seconds.
int ThreadCountOnceAtMost(int limit)
{
    int count = CountThreadsOfThisProcess();
    // A thread that is ending can still be listed for a moment, so the count is polled: 500 rounds
    // of 10 ms.
    for (int i = 0; i < 500 && count > limit; ++i) {
        Sleep(10);
        count = CountThreadsOfThisProcess();
    }
    return count;
}

void WaitUntilFinished(const CKest::ThreadBase& thread)
{
    // Gives up after 10000 short sleeps without reporting it, so the caller has to check the state
    // where it matters.
    for (int i = 0; i < 10000 && !thread.IsFinished(); ++i) {
        Sleep(1);
    }
}

TEST(ThreadManagerTest, ServesQueueThenJoinsAndASecondJoinAnswersTrue)
{
    ThreadMessageQueue<std::string> queue;
    LineThread thread(&queue);
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.IsFinished());
    EXPECT_EQ(thread.GetName(), "ckthread");

    ASSERT_TRUE(g_threadManager.StartThread(&thread));
    EXPECT_TRUE(thread.IsStarted() || thread.IsFinished());
    EXPECT_TRUE(thread.Post("one"));
    EXPECT_TRUE(thread.Post("two"));
    EXPECT_TRUE(thread.Post("three"));
    // Quit is signalled after the three posts, yet all three must still be delivered, in order,
    // before the loop ends.
    queue.SignalQuit(1);
    ASSERT_TRUE(g_threadManager.WaitThread(&thread, 5000));
    // The thread is already joined here; joining again must answer true rather than fail or wait.
    EXPECT_TRUE(g_threadManager.WaitThread(&thread, 5000));

    EXPECT_EQ(thread.lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(thread.runs.Get(), 1);
    EXPECT_TRUE(thread.sawStarted);
    EXPECT_TRUE(thread.sawThreadId);
    EXPECT_TRUE(thread.stackAligned);
    // Finishing clears the started flag, so the two states exclude each other.
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.IsFinished());
}

TEST(ThreadManagerTest, RefusedStartsAndPostsNeitherRunNorHang)
{
    struct Case {
        const char* name;
        bool startFirst;  // run the thread to its end before the second start
    };
    // Both cases have no running thread behind the object: one never had one, the other's has
    // already ended.
    const Case cases[] = {{"never started", false}, {"finished", true}};
    for (const Case& test : cases) {
        ThreadMessageQueue<int> queue;
        QuickThread thread(&queue);
        if (test.startFirst) {
            ASSERT_TRUE(g_threadManager.StartThread(&thread)) << test.name;
            ASSERT_TRUE(g_threadManager.WaitThread(&thread, 5000)) << test.name;
            // An object runs once; after its end it cannot be started again.
            EXPECT_FALSE(g_threadManager.StartThread(&thread)) << test.name;
        } else {
            // With nothing to wait for, the join answers true even with a timeout of 0.
            EXPECT_TRUE(g_threadManager.WaitThread(&thread, 0)) << test.name;
        }
        EXPECT_FALSE(thread.Post(1)) << test.name;
        // The refused post must not have left its item in the queue.
        EXPECT_EQ(queue.Wait(0), kQueueTimeout) << test.name;
        // Gives a thread that was started despite the refusal time to run, so that the count below
        // would show it.
        Sleep(20);
        EXPECT_EQ(thread.runs.Get(), test.startFirst ? 1 : 0) << test.name;
    }
}

TEST(ThreadManagerTest, SecondStartOfARunningObjectIsRefused)
{
    GatedThread thread;
    ASSERT_TRUE(g_threadManager.StartThread(&thread));
    // Refused while the first thread is held at its gate. A second run would raise entered to 2,
    // which is checked after the join.
    EXPECT_FALSE(g_threadManager.StartThread(&thread));
    SetEvent(thread.gate.Get());
    ASSERT_TRUE(g_threadManager.WaitThread(&thread, 5000));
    EXPECT_EQ(thread.entered.Get(), 1);
}

TEST(ThreadManagerTest, StartRefusedByMarkStartedLeavesNoThreadBehind)
{
    ThreadMessageQueue<int> queue;
    // The baseline is taken before any start, so threads of the test program itself do not count
    // as left behind.
    const int before = CountThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    const int kObjects = 5;
    std::vector<std::unique_ptr<RefusingThread>> threads;
    for (int i = 0; i < kObjects; ++i) {
        threads.emplace_back(new RefusingThread(&queue));
        EXPECT_FALSE(g_threadManager.StartThread(threads.back().get()));
        // A refused start leaves the object closed to posts, just like one that was never started.
        EXPECT_FALSE(threads.back()->Post(i));
    }
    // At most, not equal: an unrelated thread of the process may end in the meantime.
    EXPECT_LE(ThreadCountOnceAtMost(before), before);
    for (auto& thread : threads) {
        EXPECT_EQ(thread->runs.Get(), 0);
        // No thread was recorded for the refused start, so the join has nothing to wait for.
        EXPECT_TRUE(g_threadManager.WaitThread(thread.get(), 0));
    }
    EXPECT_EQ(queue.Wait(0), kQueueTimeout);
}

TEST(ThreadManagerTest, RefusedStartsOfRunningAndFinishedObjectsLeaveNoThreadBehind)
{
    GatedThread running;
    ASSERT_TRUE(g_threadManager.StartThread(&running));
    ThreadMessageQueue<int> queue;
    QuickThread finished(&queue);
    ASSERT_TRUE(g_threadManager.StartThread(&finished));
    ASSERT_TRUE(g_threadManager.WaitThread(&finished, 5000));
    // Waits for the finished flag as well, because the loop below relies on this object being in
    // that state.
    WaitUntilFinished(finished);

    // Taken with the gated thread alive and the quick one joined. Counting a thread that was about
    // to end would raise the baseline and could hide one left behind.
    const int before = CountThreadsOfThisProcess();
    ASSERT_GT(before, 0);
    struct Case {
        const char* name;
        CKest::ThreadBase* thread;
    };
    const Case cases[] = {{"running", &running}, {"finished", &finished}};
    for (const Case& test : cases) {
        // Five refusals for each object, ten in all, so even one leaked thread for each attempt
        // would stand out against the baseline.
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(g_threadManager.StartThread(test.thread)) << test.name;
        }
    }
    EXPECT_LE(ThreadCountOnceAtMost(before), before);
    // The refusals must not have changed the state of either object.
    EXPECT_TRUE(running.IsStarted());
    EXPECT_TRUE(finished.IsFinished());
    EXPECT_EQ(finished.runs.Get(), 1);

    SetEvent(running.gate.Get());
    ASSERT_TRUE(g_threadManager.WaitThread(&running, 5000));
    EXPECT_EQ(running.entered.Get(), 1);
}

TEST(ThreadManagerTest, JoinThatTimesOutKeepsTheRecordAndTheObject)
{
    GatedThread thread;
    ASSERT_TRUE(g_threadManager.StartThread(&thread));
    // Waits up to about five seconds for Run to begin, so that the joins below time out on a
    // thread that is really held at the gate.
    for (int i = 0; i < 5000 && thread.entered.Get() == 0; ++i) {
        Sleep(1);
    }
    // Both a short wait and a plain poll with 0 must answer false while the gate is closed.
    EXPECT_FALSE(g_threadManager.WaitThread(&thread, 50));
    EXPECT_FALSE(g_threadManager.WaitThread(&thread, 0));
    EXPECT_TRUE(thread.IsStarted());
    SetEvent(thread.gate.Get());
    // The same join succeeds once the gate opens, which needs the manager to have kept its record
    // through both timeouts.
    ASSERT_TRUE(g_threadManager.WaitThread(&thread, 5000));
    // The thread went on to use the object after the timed-out joins, so a timeout does not mean
    // the object may be destroyed.
    EXPECT_EQ(thread.touchedAfterGate.Get(), 1);
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_TRUE(g_threadManager.WaitThread(&thread, 0));
}

// Posts to a target until told to stop, counting accepted and refused posts.
class Poster : public CKest::ThreadBase {
public:
    Poster(QuickThread& target, int posts) : m_target(target), m_posts(posts) {}
    void Run() override
    {
        for (int i = 0; i < m_posts; ++i) {
            // Every post ends up in exactly one of the two counters, whatever state the target is
            // in at that moment.
            if (m_target.Post(i)) {
                accepted.Increment();
            } else {
                refused.Increment();
            }
        }
    }
    AtomicCounter accepted;
    AtomicCounter refused;

private:
    // Only a reference: the target must outlive every poster.
    QuickThread& m_target;
    int m_posts;
};

TEST(ThreadManagerTest, ProducersKeepPostingToAThreadThatEndsAtOnce)
{
    const int kPosters = 4;
    const int kPosts = 20000;
    ThreadMessageQueue<int> queue;
    QuickThread target(&queue);
    std::vector<std::unique_ptr<Poster>> posters;
    for (int i = 0; i < kPosters; ++i) {
        posters.emplace_back(new Poster(target, kPosts));
        ASSERT_TRUE(g_threadManager.StartThread(posters.back().get()));
    }
    // Started after the posters, so posts can arrive before the target starts, while it runs and
    // after it has ended. How many fall in each phase depends on timing, so the test fixes no
    // number for them.
    ASSERT_TRUE(g_threadManager.StartThread(&target));
    for (auto& poster : posters) {
        ASSERT_TRUE(g_threadManager.WaitThread(poster.get(), 60000));
    }
    // The queue and the target are locals, so every thread that uses them is joined before the
    // test reads them.
    ASSERT_TRUE(g_threadManager.WaitThread(&target, 5000));
    WaitUntilFinished(target);

    int accepted = 0;
    for (auto& poster : posters) {
        // 20000 attempts for each poster, with none left uncounted.
        EXPECT_EQ(poster->accepted.Get() + poster->refused.Get(), kPosts);
        accepted += poster->accepted.Get();
    }
    int queued = 0;
    int item = 0;
    // The target never pops, so every accepted item must still be here. Fewer would mean that an
    // accepted post was lost, more that a refused one was queued all the same.
    while (queue.Pop(0, item) == kQueueItem) {
        ++queued;
    }
    EXPECT_EQ(queued, accepted);
    // Posts stay refused after the end, and all the posting did not make the target run a second
    // time.
    EXPECT_FALSE(target.Post(1));
    EXPECT_EQ(target.runs.Get(), 1);
}

TEST(ThreadManagerTest, ThreadIsNamedForTheDebuggerWhereTheSystemCan)
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older systems lack this function; importing it directly would
    // keep the whole program from loading there.
    auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get == nullptr) {
        GTEST_SKIP() << "GetThreadDescription is not available";
    }
    class Namer : public CKest::ThreadBase {
    public:
        explicit Namer(GetDescription get) : m_get(get) {}
        void Run() override
        {
            PWSTR text = nullptr;
            // Asked from inside the thread, since GetCurrentThread gives a pseudo handle that
            // means the calling thread.
            if (SUCCEEDED(m_get(GetCurrentThread(), &text)) && text != nullptr) {
                name = text;
                // The system allocates the text and leaves freeing it to the caller; it is copied
                // into name first.
                LocalFree(text);
            }
        }
        std::wstring name;

    private:
        GetDescription m_get;
    };
    Namer namer(get);
    ASSERT_TRUE(g_threadManager.StartThread(&namer));
    ASSERT_TRUE(g_threadManager.WaitThread(&namer, 5000));
    // The same text as the default GetName(), here read back from the system as UTF-16.
    EXPECT_EQ(namer.name, L"ckthread");
}

// The threads that ran the start hook, in order; written by the hook on each thread.
DWORD g_hookedThreads[4];
AtomicCounter g_hookCalls(0);

void RecordHookedThread()
{
    int32_t call = g_hookCalls.Increment();
    if (call <= 4) {
        g_hookedThreads[call - 1] = GetCurrentThreadId();
    }
}

TEST(ThreadManagerTest, StartHookRunsOnEveryStartedThreadBeforeItsBody)
{
    class HookChecker : public CKest::ThreadBase {
    public:
        void Run() override { callsBeforeBody = g_hookCalls.Get(); }
        int32_t callsBeforeBody = -1;
    };
    HookChecker first;
    HookChecker second;
    HookChecker unhooked;
    SetThreadStartHook(RecordHookedThread);
    ASSERT_TRUE(g_threadManager.StartThread(&first));
    ASSERT_TRUE(g_threadManager.WaitThread(&first, 5000));
    ASSERT_TRUE(g_threadManager.StartThread(&second));
    ASSERT_TRUE(g_threadManager.WaitThread(&second, 5000));
    SetThreadStartHook(nullptr);
    ASSERT_TRUE(g_threadManager.StartThread(&unhooked));
    ASSERT_TRUE(g_threadManager.WaitThread(&unhooked, 5000));

    EXPECT_EQ(g_hookCalls.Get(), 2);
    EXPECT_EQ(first.callsBeforeBody, 1);
    EXPECT_EQ(second.callsBeforeBody, 2);
    EXPECT_EQ(unhooked.callsBeforeBody, 2);
    EXPECT_EQ(g_hookedThreads[0], first.GetThreadId());
    EXPECT_EQ(g_hookedThreads[1], second.GetThreadId());
}

}  // namespace
