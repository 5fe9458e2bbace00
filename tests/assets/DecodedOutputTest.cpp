// The decode's output sink: bytes reach the file whole and in order and the digest covers them,
// inline below the threshold and through the writer thread above it; a failed write or flush
// fails the output; a sink dropped half-way stops its writer.
#include "framework/assets/DecodedOutput.h"

#include "framework/assets/MD5.h"
#include "framework/core/DateTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CKest::DecodedOutput;

// An in-memory file that records what is written, on which thread, and can fail a write or a
// flush once a given number of bytes has been written.
class RecordingFile : public CKest::IFile {
public:
    // Reads, Seek and Close are stubs: the sink under test only writes and flushes, so everything
    // the tests check comes from Write and Flush.
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t length) override
    {
        if (slowMs > 0) {
            Sleep(slowMs);
        }
        threads.push_back(GetCurrentThreadId());
        // The limit is checked before anything is stored, so a refused write returns a short count
        // and leaves bytes as it was: a 131072-byte block is answered with 65536 and none of it is
        // kept. The sum is taken in int64_t, so the default of INT64_MAX never refuses.
        if (int64_t(bytes.size()) + length > failWriteAt) {
            return length / 2;
        }
        bytes.append(static_cast<const char*>(buffer), size_t(length));
        // The atomic count follows bytes.size() so that the test thread can read the progress
        // while another thread is still appending to bytes, which has no lock.
        written += size_t(length);
        return length;
    }
    void Close() override {}
    bool Eof() override { return true; }
    int32_t Tell() override { return int32_t(bytes.size()); }
    int32_t Seek(int32_t, int32_t) override { return int32_t(bytes.size()); }
    int32_t Size() override { return int32_t(bytes.size()); }
    bool Flush() override
    {
        // The position is noted before the result is decided, so a failing flush is recorded too.
        // A failFlushAt of 0 fails even the first flush, because no size is below 0.
        flushedAt.push_back(bytes.size());
        return int64_t(bytes.size()) < failFlushAt;
    }
    DateTime GetModificationTime() override { return DateTime(); }

    std::string bytes;
    std::atomic<size_t> written{0};
    std::vector<DWORD> threads;
    std::vector<size_t> flushedAt;
    int64_t failWriteAt = INT64_MAX;
    int64_t failFlushAt = INT64_MAX;
    DWORD slowMs = 0;
};

// Blocks of the decoder's size whose bytes tell their position.
std::vector<uint8_t> Block(size_t index, size_t length)
{
    std::vector<uint8_t> block(length);
    for (size_t i = 0; i < length; ++i) {
        // The low byte of i * 7 alone repeats every 256 bytes; the i >> 9 term changes every 512,
        // so a shifted or swapped piece shows up. For index 1 and i = 512 the value is (131 +
        // 3584) ^ 1 = 3714, stored as 0x82.
        block[i] = uint8_t((index * 131 + i * 7) ^ (i >> 9));
    }
    return block;
}

std::string Digest(const std::string& bytes)
{
    MD5 context;
    // The same "name" prefix that Feed puts into its context. Without it the two digests would
    // differ even for equal bytes.
    context.Update("name", 4);
    context.Update(bytes.data(), bytes.size());
    context.Final();
    return std::string(reinterpret_cast<const char*>(context.Digest()), 16);
}

constexpr size_t kBlock = 0x20000;

struct Outcome {
    bool added = true;
    bool finished = false;
    std::string expected;
    std::string digest;
};

// Pushes blocks through a sink until one is refused, keeping its own copy of what was accepted.
// The context is handed to the sink and Feed never hashes a block itself, so the resulting digest
// shows what the sink hashed.
Outcome Feed(RecordingFile& file, size_t blocks)
{
    Outcome outcome;
    MD5 context;
    context.Update("name", 4);
    DecodedOutput output(&file, context);
    for (size_t i = 0; i < blocks && outcome.added; ++i) {
        // Lengths run 131072, 131071, 131070 and round again, so offsets drift away from multiples
        // of the block size. The vector dies at the end of each pass, so the sink cannot rely on
        // the caller's buffer after Add returns.
        const std::vector<uint8_t> block = Block(i, kBlock - i % 3);
        outcome.added = output.Add(block.data(), block.size());
        if (outcome.added) {
            outcome.expected.append(reinterpret_cast<const char*>(block.data()), block.size());
        }
    }
    // Finish is skipped once Add has failed, so finished stays false whichever of the two reports
    // the failure. Final must come after Finish, when the sink has no more bytes to hash.
    outcome.finished = outcome.added && output.Finish();
    context.Final();
    outcome.digest.assign(reinterpret_cast<const char*>(context.Digest()), 16);
    return outcome;
}

}  // namespace

TEST(DecodedOutput, SmallOutputIsWrittenInlineAndHashed)
{
    RecordingFile file;
    // Blocks are at most kBlock long, so this many of them never add up to more than kThreadedFrom
    // and the sink has no cause to start its writer.
    const Outcome outcome = Feed(file, DecodedOutput::kThreadedFrom / kBlock);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(file.bytes, outcome.expected);
    EXPECT_EQ(outcome.digest, Digest(file.bytes));
    for (DWORD thread : file.threads) {
        EXPECT_EQ(thread, GetCurrentThreadId());
    }
    EXPECT_TRUE(file.flushedAt.empty());
}

TEST(DecodedOutput, LargeOutputGoesThroughTheWriterInOrderWithFlushesOnTheWay)
{
    RecordingFile file;
    // The shortened blocks make this 300 * 131072 - 300 = 39321300 bytes.
    const size_t blocks = 300;  // about 37 MiB
    const Outcome outcome = Feed(file, blocks);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(file.bytes, outcome.expected);
    EXPECT_EQ(outcome.digest, Digest(file.bytes));
    // One Write per Add: blocks are neither merged nor split on their way through the queue.
    ASSERT_EQ(file.threads.size(), blocks);
    // The first block is written before the threshold is reached, hence on the calling thread; the
    // last one has to come from the writer.
    EXPECT_EQ(file.threads.front(), GetCurrentThreadId());
    EXPECT_NE(file.threads.back(), GetCurrentThreadId());
    ASSERT_EQ(file.flushedAt.size(), 2u);
    EXPECT_GE(file.flushedAt[0], size_t(DecodedOutput::kFlushEvery));
    // The first flush may come late by the part written inline and by one block that crosses the
    // mark, but no later.
    EXPECT_LT(file.flushedAt[0], size_t(DecodedOutput::kFlushEvery + DecodedOutput::kThreadedFrom + kBlock));
}

TEST(DecodedOutput, FailedWriteOrFlushFailsTheOutput)
{
    struct Case {
        const char* label;
        int64_t failWriteAt;
        int64_t failFlushAt;
    };
    // At 0x1400000 (20971520) the first 160 blocks fit with 20971361 bytes and the next one is
    // refused, well after writing has moved to the writer. The failure there happens on another
    // thread and still has to reach Add or Finish.
    const Case cases[] = {
        {"write fails inline", int64_t(DecodedOutput::kThreadedFrom / 2), INT64_MAX},
        {"write fails in the writer", 0x1400000, INT64_MAX},
        {"flush fails in the writer", INT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingFile file;
        file.failWriteAt = c.failWriteAt;
        file.failFlushAt = c.failFlushAt;
        const Outcome outcome = Feed(file, 300);
        EXPECT_FALSE(outcome.finished);
        // Whatever the moment of failure, the file holds an unbroken prefix of the accepted
        // blocks, with no gap and no block after the failed one.
        EXPECT_EQ(file.bytes, outcome.expected.substr(0, file.bytes.size()));
        EXPECT_LT(file.bytes.size(), outcome.expected.size() + 1);
    }
}

TEST(DecodedOutput, DroppedHalfWayStopsTheWriterAndKeepsTheQueueBounded)
{
    RecordingFile file;
    // At 20 ms a write, 120 blocks would need at least 2.4 seconds, so the producing loop runs
    // ahead and the limit on the queue comes into play.
    file.slowMs = 20;
    {
        MD5 context;
        DecodedOutput output(&file, context);
        for (size_t i = 0; i < 120; ++i) {
            const std::vector<uint8_t> block = Block(i, kBlock);
            ASSERT_TRUE(output.Add(block.data(), block.size()));
        }
        // Queued at most kMaxQueued bytes behind what the writer has taken.
        const size_t added = 120 * kBlock;
        // Written as a sum to keep the unsigned values from wrapping below zero. The two extra
        // blocks allow for one in the writer's hands and one just let in.
        EXPECT_GE(file.written.load() + DecodedOutput::kMaxQueued + 2 * kBlock, added);
    }
    // The sink has gone out of scope without Finish. Reading bytes without a lock is only valid
    // because its destructor has ended the writer.
    const size_t written = file.bytes.size();
    // Long enough for about five more slow writes, so a writer still running would change the
    // size.
    Sleep(100);
    EXPECT_EQ(file.bytes.size(), written);
    // Dropping the sink discards what is still queued instead of writing it out.
    EXPECT_LT(written, 120 * kBlock);
}
