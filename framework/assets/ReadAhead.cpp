// The read-ahead thread and the hand-over of its chunks.
#include "framework/assets/ReadAhead.h"

#include "framework/core/ThreadBase.h"
#include "framework/core/ThreadManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace CKest {

// Moves a blocking source onto a thread of its own and passes its chunks to the owner through a
// queue under one lock. Start launches the thread, whose Run calls back into Fill; Fill appends
// chunks and wakes m_filled, while Take removes bytes and wakes m_drained. The thread keeps a
// plain pointer to its ReadAhead, so the destructor must join it through Stop before the members
// go.
class ReadAheadThread : public ThreadBase {
public:
    explicit ReadAheadThread(ReadAhead* owner) : m_owner(owner) {}
    void Run() override { m_owner->Fill(); }
    std::string GetName() override { return "readahead"; }

private:
    ReadAhead* m_owner;
};

ReadAhead::ReadAhead(Source source) : m_source(std::move(source))
{
}

ReadAhead::~ReadAhead()
{
    Stop();
}

bool ReadAhead::Start()
{
    m_thread.reset(new ReadAheadThread(this));
    if (!g_threadManager.StartThread(m_thread.get())) {
        m_thread.reset();
        return false;
    }
    return true;
}

void ReadAhead::Fill()
{
    while (true) {
        {
            SlimScopedLock lock(m_lock);
            // Room is tested for a full chunk before reading: with 127 full chunks queued the next
            // one just fits 0x400000, with 128 the thread waits.
            while (!m_stopping && m_queued + kChunk > kMaxQueued) {
                lock.Wait(m_drained, INFINITE);
            }
            if (m_stopping) {
                return;
            }
        }
        // A chunk that cannot be had fails the read: nothing may end this thread by throwing.
        std::vector<uint8_t> chunk;
        int32_t count = -1;
        try {
            chunk.resize(kChunk);
            // Called without the lock, so Take can empty the queue while the source blocks.
            count = m_source(chunk.data(), kChunk);
        } catch (const std::bad_alloc&) {
            count = -1;
        }
        {
            SlimScopedLock lock(m_lock);
            if (count > 0) {
                chunk.resize(size_t(count));
                try {
                    m_chunks.push_back(std::move(chunk));
                    m_queued += size_t(count);
                } catch (const std::bad_alloc&) {
                    count = -1;
                }
            }
            if (count == 0) {
                m_ended = true;
            } else if (count < 0) {
                m_failed = true;
            }
        }
        WakeConditionVariable(&m_filled);
        if (count <= 0) {
            return;
        }
    }
}

int32_t ReadAhead::Take(void* buffer, int32_t length)
{
    if (length <= 0) {
        return 0;
    }
    int32_t copied = 0;
    {
        SlimScopedLock lock(m_lock);
        while (m_chunks.empty() && !m_ended && !m_failed && !m_stopping) {
            lock.Wait(m_filled, INFINITE);
        }
        // Queued bytes are handed out before an end, failure or stop is reported.
        if (m_chunks.empty()) {
            return m_ended ? 0 : -1;
        }
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // Spans chunks but never waits for more: with two full chunks queued, a request for 40000
        // takes 32768, pops the front, then takes 7232 and leaves m_frontTaken at 7232.
        while (copied < length && !m_chunks.empty()) {
            std::vector<uint8_t>& front = m_chunks.front();
            const size_t piece = std::min(size_t(length - copied), front.size() - m_frontTaken);
            std::memcpy(out + copied, front.data() + m_frontTaken, piece);
            copied += int32_t(piece);
            m_frontTaken += piece;
            if (m_frontTaken == front.size()) {
                m_queued -= front.size();
                m_chunks.pop_front();
                m_frontTaken = 0;
            }
        }
    }
    WakeConditionVariable(&m_drained);
    return copied;
}

void ReadAhead::Stop()
{
    if (m_thread == nullptr) {
        return;
    }
    {
        // Set under the lock so that Fill cannot test the flag, miss the wake and then sleep. A
        // source call in progress must return before the join ends.
        SlimScopedLock lock(m_lock);
        m_stopping = true;
    }
    WakeConditionVariable(&m_drained);
    g_threadManager.WaitThread(m_thread.get(), -1);
    m_thread.reset();
}

}  // namespace CKest
