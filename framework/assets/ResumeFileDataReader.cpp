// The queue behind a resumable download's decode.
#include "framework/assets/ResumeFileDataReader.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/FileDataReader.h"

#include <windows.h>

#include <cstring>

namespace CKest {

namespace {

// Holds received bytes in order between a pushing thread and a reading thread. Open can preload
// the partial file, Push appends behind it, and Read copies from the front once the whole request
// is there. m_queued steers both sides: WaitForBytes waits for it to rise, WaitForRoom for it to
// fall. Waits also wake every 100 ms, since a cancel through the callback signals nothing.
constexpr DWORD kPollMs = 100;

}  // namespace

ResumeFileDataReader::ResumeFileDataReader(AssetManagerProgressCallback* callback) : m_callback(callback) {}

ResumeFileDataReader::~ResumeFileDataReader()
{
    Close();
}

bool ResumeFileDataReader::Open(const std::string& name, int32_t&, bool, int32_t)
{
    SlimScopedLock lock(m_lock);
    FileDataReader file;
    int32_t fileSize = 0;
    if (!file.Open(name, fileSize, false, 0)) {
        return true;
    }
    int32_t left = fileSize;
    while (left > 0) {
        // A file of 70000000 bytes becomes chunks of 33554432, 33554432 and 2891136. The queue
        // bound is not applied here, so WaitForRoom may wait until the decoder has read some of
        // them.
        const int32_t length = left < kPreloadChunk ? left : kPreloadChunk;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(length)]);
        int32_t read = 0;
        if (!file.Read(bytes.get(), length, read) || read != length) {
            return false;
        }
        m_chunks.push_back(Chunk{std::move(bytes), length});
        m_queued += length;
        left -= length;
    }
    return true;
}

void ResumeFileDataReader::Push(uint8_t* buffer, int32_t length)
{
    {
        SlimScopedLock lock(m_lock);
        // The queue takes ownership and frees with delete[], so the buffer must come from new[].
        m_chunks.push_back(Chunk{std::unique_ptr<uint8_t[]>(buffer), length});
        m_queued += length;
    }
    WakeAllConditionVariable(&m_changed);
}

void ResumeFileDataReader::Stop()
{
    {
        SlimScopedLock lock(m_lock);
        m_stopped = true;
    }
    WakeAllConditionVariable(&m_changed);
}

bool ResumeFileDataReader::WaitForRoom(int32_t length)
{
    SlimScopedLock lock(m_lock);
    while (!m_stopped.load()) {
        const int64_t queued = m_queued.load();
        // With 67000000 bytes queued, 100000 more fit and 200000 wait. Without the empty case, a
        // piece above the bound would wait until a stop. Nothing is reserved, so the bound relies
        // on a single pusher.
        if (queued == 0 || queued + length <= kMaxQueuedBytes) {
            return true;
        }
        lock.Wait(m_changed, kPollMs);
    }
    return false;
}

bool ResumeFileDataReader::WaitForBytes(int32_t length)
{
    SlimScopedLock lock(m_lock);
    // Cancel and stop are tested before the count, so they end a read even when its bytes are
    // queued.
    while (CKest::ShouldContinue(m_callback) && !m_stopped.load()) {
        if (m_queued.load() >= length) {
            return true;
        }
        lock.Wait(m_changed, kPollMs);
    }
    return false;
}

bool ResumeFileDataReader::Read(void* buffer, int32_t length, int32_t& read)
{
    read = 0;
    if (!WaitForBytes(length)) {
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < length) {
        Chunk* chunk;
        {
            SlimScopedLock lock(m_lock);
            // The pointer stays valid without the lock: list nodes do not move on a push, and only
            // the reading thread pops.
            chunk = &m_chunks.front();
        }
        const int32_t available = chunk->length - m_firstOffset;
        const int32_t take = available < length - copied ? available : length - copied;
        std::memcpy(out + copied, chunk->bytes.get() + m_firstOffset, size_t(take));
        copied += take;
        if (take == available) {
            SlimScopedLock lock(m_lock);
            m_chunks.pop_front();
            m_firstOffset = 0;
        } else {
            SlimScopedLock lock(m_lock);
            m_firstOffset += take;
        }
    }
    {
        SlimScopedLock lock(m_lock);
        m_queued -= length;
    }
    read = length;
    WakeAllConditionVariable(&m_changed);
    return true;
}

void ResumeFileDataReader::Close()
{
    // m_stopped is left alone, so a stopped queue stays stopped after it is closed.
    SlimScopedLock lock(m_lock);
    m_chunks.clear();
    m_firstOffset = 0;
    m_queued = 0;
}

DataReader* CreateResumeFileDataReader()
{
    return new ResumeFileDataReader;
}

}  // namespace CKest
