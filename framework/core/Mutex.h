// Recursive lock over a critical section, its scope guard, and an interlocked 32-bit counter;
// shared by every thread of the program. A Mutex belongs to the object it guards.
#pragma once

#include <windows.h>

#include <cstdint>

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();

    // -1 when free, n when the owning thread holds it n + 1 times. Meaningful to the owner.
    int32_t GetDepth() const { return m_depth; }
    // True while some thread holds it; exact only for the owning thread.
    bool IsLocked() const { return m_locked; }

private:
    CRITICAL_SECTION m_section;
    int32_t m_depth;
    bool m_locked;
};

// Holds a Mutex from construction until Unlock or the end of the scope, whichever is first.
class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex);
    explicit ScopedLock(Mutex* mutex);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Early release; the destructor then does nothing. Safe to call twice.
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    Mutex* m_mutex;
    bool m_locked;
};

// A 32-bit counter changed and read only through interlocked operations; needs no lock.
class AtomicCounter {
public:
    explicit AtomicCounter(int32_t initial = 0) : m_value(initial) {}
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // Both answer the new value.
    int32_t Increment();
    int32_t Decrement();
    int32_t Get() const;

private:
    mutable volatile LONG m_value;
};
