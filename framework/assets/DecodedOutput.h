// Where a decode's output goes: each block is written to the destination and added to the
// digest, in order. Once the output passes kThreadedFrom bytes a writer thread takes over the
// writing, the hashing and a flush every kFlushEvery bytes, so decoding goes on meanwhile; at
// most kMaxQueued bytes wait for it. Small outputs never start a thread.
#pragma once

#include "framework/assets/MD5.h"
#include "framework/core/SlimLock.h"
#include "framework/fileal/FileAL.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace CKest {

class DecodedOutputWriter;

class DecodedOutput {
public:
    static constexpr uint64_t kThreadedFrom = 0x100000;
    static constexpr uint64_t kFlushEvery = 0x1000000;
    static constexpr size_t kMaxQueued = 0x800000;

    // Neither is owned; both must outlive this object.
    DecodedOutput(IFile* destination, MD5& digest);
    // Stops the writer, if any, dropping what it has not written.
    ~DecodedOutput();
    DecodedOutput(const DecodedOutput&) = delete;
    DecodedOutput& operator=(const DecodedOutput&) = delete;

    // Copies the block; false once a write has failed.
    bool Add(const uint8_t* bytes, size_t length);
    // Waits until every block is written and hashed; false if a write failed. The digest may
    // be read afterwards.
    bool Finish();

private:
    friend class DecodedOutputWriter;

    bool WriteBlock(const uint8_t* bytes, size_t length);
    void StartWriter();
    // The writer's loop: false when a write failed.
    bool DrainQueue();
    void StopWriter();

    IFile* m_destination;
    MD5& m_digest;
    uint64_t m_added = 0;
    uint64_t m_unflushed = 0;
    std::atomic<bool> m_failed{false};

    std::unique_ptr<DecodedOutputWriter> m_writer;
    SlimLock m_lock;
    CONDITION_VARIABLE m_filled = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE m_drained = CONDITION_VARIABLE_INIT;
    std::deque<std::vector<uint8_t>> m_blocks;
    size_t m_queued = 0;
    bool m_closing = false;
    bool m_stopping = false;
};

}  // namespace CKest
