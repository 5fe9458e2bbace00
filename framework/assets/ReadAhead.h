// A bounded read-ahead over a blocking byte source: a thread of its own reads chunks of at most
// kChunk bytes into a queue of at most kMaxQueued bytes while the owner takes them out, so that
// receiving goes on while the owner decodes. A chunk is the size the owners read themselves, so
// a read that fails takes no more received bytes with it than their own read would have. Stop
// (or the destructor) ends and joins the thread; the source is not called afterwards. One owner
// thread calls Start, Take and Stop.
#pragma once

#include "framework/core/SlimLock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace CKest {

class ReadAheadThread;

class ReadAhead {
public:
    static constexpr int32_t kChunk = 0x8000;
    static constexpr size_t kMaxQueued = 0x400000;

    // Reads at most length bytes into buffer: the count, 0 at the end, -1 on failure. Called on
    // the read-ahead thread only.
    typedef std::function<int32_t(void* buffer, int32_t length)> Source;

    explicit ReadAhead(Source source);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // False when the thread could not start; the source is then untouched.
    bool Start();
    // Waits for bytes and copies at most length of them: the count, 0 once the source has
    // ended and every byte was taken, -1 once it failed or the read-ahead was stopped.
    int32_t Take(void* buffer, int32_t length);
    void Stop();

private:
    friend class ReadAheadThread;

    // The thread's loop.
    void Fill();

    Source m_source;
    std::unique_ptr<ReadAheadThread> m_thread;
    SlimLock m_lock;
    CONDITION_VARIABLE m_filled = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE m_drained = CONDITION_VARIABLE_INIT;
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_frontTaken = 0;
    size_t m_queued = 0;
    bool m_ended = false;
    bool m_failed = false;
    bool m_stopping = false;
};

}  // namespace CKest
