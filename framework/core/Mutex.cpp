// Recursive lock, scope guard and interlocked counter; see Mutex.h.
#include "framework/core/Mutex.h"

// Pairs a critical section with a hold count and a flag, so the owning thread can lock again and
// each Lock needs its own Unlock. The depth starts at -1: two nested locks take it to 1, and two
// unlocks bring it back to -1. After construction both fields change only while the section is
// held, which is why Unlock updates them before leaving it.
Mutex::Mutex() : m_depth(-1), m_locked(false)
{
    InitializeCriticalSection(&m_section);
}

Mutex::~Mutex()
{
    if (m_locked) {
        Unlock();
    }
    DeleteCriticalSection(&m_section);
}

void Mutex::Lock()
{
    EnterCriticalSection(&m_section);
    ++m_depth;
    m_locked = true;
}

void Mutex::Unlock()
{
    if (m_depth == 0) {
        m_locked = false;
    }
    --m_depth;
    LeaveCriticalSection(&m_section);
}

ScopedLock::ScopedLock(Mutex& mutex) : m_mutex(&mutex), m_locked(true)
{
    m_mutex->Lock();
}

ScopedLock::ScopedLock(Mutex* mutex) : m_mutex(mutex), m_locked(mutex != nullptr)
{
    if (m_locked) {
        m_mutex->Lock();
    }
}

ScopedLock::~ScopedLock()
{
    Unlock();
}

void ScopedLock::Unlock()
{
    if (m_locked) {
        m_locked = false;
        m_mutex->Unlock();
    }
}

int32_t AtomicCounter::Increment()
{
    return InterlockedIncrement(&m_value);
}

int32_t AtomicCounter::Decrement()
{
    return InterlockedDecrement(&m_value);
}

int32_t AtomicCounter::Get() const
{
    return InterlockedExchangeAdd(&m_value, 0);
}
