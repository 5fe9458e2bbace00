// The chunk queue of a resumable download: one thread pushes received chunks, the decoding
// thread reads them in order. Read waits until the whole request is queued or the engine's
// progress callback asks to stop. Close runs after the reading thread has ended.
#pragma once

#include "framework/assets/DataReader.h"
#include "framework/core/Mutex.h"

#include <cstdint>
#include <list>
#include <memory>

namespace CKest {

class ResumeFileDataReader : public DataReader {
public:
    static constexpr int32_t kPreloadChunk = 0x2000000;

    ResumeFileDataReader() = default;
    ~ResumeFileDataReader() override;

    // Queues the partial file at name, in chunks of at most 32 MiB; a missing file queues
    // nothing. size is left as it was.
    bool Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart) override;
    bool Read(void* buffer, int32_t length, int32_t& read) override;
    void Close() override;
    void Push(uint8_t* buffer, int32_t length) override;
    // Bytes queued and not yet read; the caller holds the lock.
    int64_t QueuedBytes() const;

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        int32_t length;
    };

    bool WaitForBytes(int32_t length);

    std::list<Chunk> m_chunks;
    int32_t m_firstOffset = 0;
    Mutex m_lock;
};

DataReader* CreateResumeFileDataReader();

}  // namespace CKest
