// The thread that serves a message queue of items of type T, and the post rule its producers
// follow; the queue belongs to the thread's owner and outlives the thread object. Also brings in
// the queue template and the thread manager, so users include only this file.
#pragma once

#include "framework/core/ThreadBase.h"
#include "framework/core/ThreadManager.h"
#include "framework/core/ThreadMessageQueue.h"

#include <windows.h>

namespace CKest {

template <typename T>
class Thread : public ThreadBase {
public:
    // The queue is not owned; it must outlive the thread's run.
    explicit Thread(ThreadMessageQueue<T>* queue) : m_queue(queue) {}

    // Producer side, any thread: refused (false, the item dropped) when the thread has finished
    // or was never started; waits, yielding, while a start is under way; then pushes the item.
    bool Post(const T& item)
    {
        if (m_queue == nullptr) {
            return false;
        }
        while (IsStarting()) {
            Sleep(0);
        }
        if (!IsStarted()) {
            return false;
        }
        return m_queue->Push(item);
    }

protected:
    ThreadMessageQueue<T>* m_queue;
};

}  // namespace CKest
