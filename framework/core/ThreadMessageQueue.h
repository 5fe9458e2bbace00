// Message queue of one item type between threads: an item semaphore, a quit semaphore, a lock
// and a list. Any thread may push; the consumer waits. The owner of the serving thread keeps it.
#pragma once

#include "framework/core/Mutex.h"
#include "framework/core/ScopedHandle.h"

#include <windows.h>

#include <list>
#include <utility>

// Wait and Pop answers.
enum ThreadQueueWait : int {
    kQueueTimeout = 0,  // time-out or a failed wait
    kQueueItem = 1,
    kQueueQuit = 2,
};

inline constexpr LONG kQueueSemaphoreMax = 0x7FFFFFFF;

template <typename T>
class ThreadMessageQueue {
public:
    ThreadMessageQueue()
        : m_itemSemaphore(CreateSemaphoreW(nullptr, 0, kQueueSemaphoreMax, nullptr)),
          m_quitSemaphore(CreateSemaphoreW(nullptr, 0, kQueueSemaphoreMax, nullptr))
    {
    }
    // Members go in reverse: queued items, the quit semaphore, the item semaphore, the lock.
    ~ThreadMessageQueue() = default;
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    // Appends a copy at the back, then signals it; false when the item semaphore failed.
    bool Push(const T& item)
    {
        {
            ScopedLock lock(m_lock);
            m_items.push_back(item);
        }
        return SignalItem();
    }

    // Waits up to milliseconds (INFINITE allowed); on kQueueItem moves the oldest item out.
    int Pop(DWORD milliseconds, T& item)
    {
        int code = Wait(milliseconds);
        if (code == kQueueItem) {
            ScopedLock lock(m_lock);
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        return code;
    }

    // One wait over both semaphores; an item wins over a quit signalled at the same time.
    int Wait(DWORD milliseconds)
    {
        HANDLE handles[2] = {m_itemSemaphore.Get(), m_quitSemaphore.Get()};
        DWORD result = WaitForMultipleObjects(2, handles, FALSE, milliseconds);
        if (result == WAIT_OBJECT_0) {
            return kQueueItem;
        }
        if (result == WAIT_OBJECT_0 + 1) {
            return kQueueQuit;
        }
        return kQueueTimeout;
    }

    // Waits on the quit signal alone, leaving items queued; true when the quit was taken.
    bool WaitQuit(DWORD milliseconds)
    {
        return WaitForSingleObject(m_quitSemaphore.Get(), milliseconds) == WAIT_OBJECT_0;
    }

    bool SignalItem() { return ReleaseSemaphore(m_itemSemaphore.Get(), 1, nullptr) != FALSE; }
    bool SignalQuit(LONG count) { return ReleaseSemaphore(m_quitSemaphore.Get(), count, nullptr) != FALSE; }

private:
    Mutex m_lock;
    ScopedHandle m_itemSemaphore;
    ScopedHandle m_quitSemaphore;
    std::list<T> m_items;
};
