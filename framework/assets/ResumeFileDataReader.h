// The chunk queue of a resumable download: one thread pushes received chunks, the decoding
// thread reads them in order. Read waits until the whole request is queued, the download's
// progress callback asks to stop, or the queue's own stop flag is raised (by the download that
// owns it, or by the decoding thread when it ends). Close runs after the reading thread has ended.
#pragma once

#include "framework/assets/DataReader.h"
#include "framework/core/SlimLock.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

namespace CKest {

class AssetManagerProgressCallback;

class ResumeFileDataReader : public DataReader {
public:
    static constexpr int32_t kPreloadChunk = 0x2000000;
    // The most bytes a receiver queues before it waits for the decoder.
    static constexpr int64_t kMaxQueuedBytes = 0x4000000;

    // callback: the one whose cancel ends a wait for bytes; null never cancels.
    explicit ResumeFileDataReader(AssetManagerProgressCallback* callback = nullptr);
    ~ResumeFileDataReader() override;

    // Queues the partial file at name, in chunks of at most 32 MiB; a missing file queues
    // nothing. size is left as it was.
    bool Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart) override;
    bool Read(void* buffer, int32_t length, int32_t& read) override;
    void Close() override;
    void Push(uint8_t* buffer, int32_t length) override;
    // Bytes queued and not yet read.
    int64_t QueuedBytes() const { return m_queued.load(); }
    // Ends every wait of this queue for good; any thread.
    void Stop();
    bool IsStopped() const { return m_stopped.load(); }
    // Waits until length more bytes keep the queue within kMaxQueuedBytes (an empty queue
    // takes any piece); false once the queue is stopped.
    bool WaitForRoom(int32_t length);

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        int32_t length;
    };

    bool WaitForBytes(int32_t length);

    AssetManagerProgressCallback* m_callback;
    std::list<Chunk> m_chunks;
    int32_t m_firstOffset = 0;
    SlimLock m_lock;
    std::atomic<bool> m_stopped{false};
    std::atomic<int64_t> m_queued{0};
    // Woken on every push, read and stop.
    CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
};

DataReader* CreateResumeFileDataReader();

}  // namespace CKest
