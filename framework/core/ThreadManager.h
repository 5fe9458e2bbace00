// The process-wide thread starter and joiner (g_threadManager), callable from any thread:
// it starts each thread suspended, marks it started, records its handle, then lets it run,
// and joins it with a time-out. It never kills a thread.
#pragma once

#include "framework/core/Mutex.h"
#include "framework/core/ScopedHandle.h"
#include "framework/core/ThreadBase.h"

#include <cstdint>
#include <map>
#include <memory>

// The entry function of every thread started by the manager: runs the start hook, the object's
// body, then marks it finished. Its argument is the manager's private start record.
unsigned __stdcall ThreadProc(void* start);

// A function that every thread started from now on calls first, on itself (the launcher's crash
// guard); null for none. Set while none of the manager's threads runs, or at least before the
// threads that must call it start.
void SetThreadStartHook(void (*hook)());

struct ThreadRecord {
    ScopedHandle handle;
    uint32_t threadId = 0;
};

class ThreadManagerImpl {
public:
    // False when the object was already started or has finished (no thread is created then),
    // or when the thread cannot be created (the object stays new).
    bool StartThread(CKest::ThreadBase* thread);
    // True when the thread has ended (its record is then dropped) or was never started through
    // the manager or was already joined; false on time-out or failure, keeping the record.
    // A negative time-out waits without limit.
    bool WaitThread(CKest::ThreadBase* thread, int32_t milliseconds);

private:
    std::map<CKest::ThreadBase*, ThreadRecord> m_threads;
    Mutex m_lock;
};

namespace CKest {

class ThreadManager {
public:
    ThreadManager();
    virtual ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    bool StartThread(ThreadBase* thread);
    // Callers pass 5000 ms; after a false answer the thread still runs with its object.
    bool WaitThread(ThreadBase* thread, int32_t milliseconds);

private:
    std::unique_ptr<ThreadManagerImpl> m_impl;
};

}  // namespace CKest

extern CKest::ThreadManager g_threadManager;
