// A slim lock (not recursive) with its scope guard and condition-variable waits, for hand-overs
// between threads at a high rate: under Wine these wait without a call to the server, unlike
// events and critical sections that must sleep.
#pragma once

#include <windows.h>

class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    SRWLOCK* Get() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

// Holds a SlimLock in exclusive mode for its scope.
class SlimScopedLock {
public:
    explicit SlimScopedLock(SlimLock& lock) : m_lock(lock) { AcquireSRWLockExclusive(m_lock.Get()); }
    ~SlimScopedLock() { ReleaseSRWLockExclusive(m_lock.Get()); }
    SlimScopedLock(const SlimScopedLock&) = delete;
    SlimScopedLock& operator=(const SlimScopedLock&) = delete;

    // Releases the lock while waiting on condition for at most milliseconds (INFINITE allowed),
    // and holds it again before returning.
    void Wait(CONDITION_VARIABLE& condition, DWORD milliseconds)
    {
        SleepConditionVariableSRW(&condition, m_lock.Get(), milliseconds, 0);
    }

private:
    SlimLock& m_lock;
};
