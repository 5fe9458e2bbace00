// The chunk queue of resumable downloads: waiting for a whole request, chunk removal and the
// first offset, a cancel while waiting, preloading a partial file, two threads, and the bound
// on queued bytes that makes a receiver wait.
#include "tests/support/ScratchFolder.h"
#include "tests/support/StubAssetManager.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/ResumeFileDataReader.h"
#include "framework/fileal/FileALDirect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

class ResumeFileDataReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateFileALDirect();
        g_assetManager = &manager;
    }
    void TearDown() override
    {
        // The global points at a member of this fixture, so it is cleared before that member is
        // destroyed.
        g_assetManager = nullptr;
        DestroyFileALDirect();
    }

    // Bytes count up from first and wrap after 255, so a stream cut into chunks can be checked by
    // position alone. The array passes to the reader with Push; the tests neither use nor free it
    // afterwards.
    static uint8_t* Chunk(int32_t length, uint8_t first)
    {
        uint8_t* bytes = new uint8_t[size_t(length)];
        for (int32_t i = 0; i < length; ++i) {
            bytes[i] = uint8_t(first + i);
        }
        return bytes;
    }

    CKest::AssetManagerProgressCallback callback;
    // Installed and silent: a queue answers only to the callback it was given.
    StubAssetManager manager;
};

TEST_F(ResumeFileDataReaderTest, ThreeChunksReadAcrossTwoBoundaries)
{
    CKest::ResumeFileDataReader reader;
    reader.Push(Chunk(30, 0), 30);
    reader.Push(Chunk(30, 30), 30);
    reader.Push(Chunk(50, 60), 50);
    uint8_t out[100];
    int32_t count = 0;
    // The 100 bytes take both chunks of 30 and the first 40 bytes of the third. Its last 10 stay
    // queued, so the next read must start inside that chunk, at value 100.
    ASSERT_TRUE(reader.Read(out, 100, count));
    EXPECT_EQ(count, 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(out[i], uint8_t(i));
    }
    EXPECT_EQ(reader.QueuedBytes(), 10);
    ASSERT_TRUE(reader.Read(out, 10, count));
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(reader.QueuedBytes(), 0);
}

TEST_F(ResumeFileDataReaderTest, ReadWaitsForTheWholeRequest)
{
    CKest::ResumeFileDataReader reader;
    reader.Push(Chunk(60, 0), 60);
    std::atomic<bool> done{false};
    // These are not atomic; the test thread looks at them only after the join.
    int32_t count = 0;
    uint8_t out[100];
    std::thread readerThread([&] {
        EXPECT_TRUE(reader.Read(out, 100, count));
        done = true;
    });
    // With 60 of 100 bytes queued the read must still be waiting, not returning a short count.
    Sleep(300);
    EXPECT_FALSE(done.load());
    reader.Push(Chunk(40, 60), 40);
    readerThread.join();
    EXPECT_EQ(count, 100);
    EXPECT_EQ(out[99], 99);
}

TEST_F(ResumeFileDataReaderTest, CancelledCallbackAnswersFalseAtOnce)
{
    CKest::ResumeFileDataReader reader(&callback);
    // More than enough bytes are queued, so a false answer can come only from the cancel and not
    // from missing data.
    reader.Push(Chunk(200, 0), 200);
    callback.cancelWord.Increment();
    uint8_t out[10];
    // Starts at 5 to show that a cancelled read sets the count to 0.
    int32_t count = 5;
    EXPECT_FALSE(reader.Read(out, 10, count));
    EXPECT_EQ(count, 0);
    // The cancel is looked at again on each read and takes nothing from the queue: once it is
    // withdrawn the same reader goes on.
    callback.cancelWord.Decrement();
    EXPECT_TRUE(reader.Read(out, 10, count));
}

TEST_F(ResumeFileDataReaderTest, OpenPreloadsThePartialFile)
{
    ScratchFolder folder("resume-reader");
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7);
    }
    ASSERT_TRUE(folder.WriteFile("part.resume", bytes));
    CKest::ResumeFileDataReader reader;
    // An unlikely value that shows Open leaves the size alone when it preloads.
    int32_t size = -5;
    ASSERT_TRUE(reader.Open(folder.File("part.resume"), size, false, 0));
    EXPECT_EQ(size, -5);
    EXPECT_EQ(reader.QueuedBytes(), 70000);
    std::string out(70000, '\0');
    int32_t count = 0;
    ASSERT_TRUE(reader.Read(&out[0], 70000, count));
    EXPECT_EQ(out, bytes);

    CKest::ResumeFileDataReader empty;
    // A missing partial file is no failure: the download simply starts with nothing queued.
    EXPECT_TRUE(empty.Open(folder.File("missing.resume"), size, false, 0));
    EXPECT_EQ(empty.QueuedBytes(), 0);
}

TEST_F(ResumeFileDataReaderTest, TwoThreadsPushAndReadRandomChunks)
{
    CKest::ResumeFileDataReader reader;
    const int32_t total = 2000000;
    std::thread pusher([&] {
        std::mt19937 random(3);
        int32_t sent = 0;
        while (sent < total) {
            // The length can be 0, so empty chunks go through the queue as well.
            const int32_t length = std::min<int32_t>(total - sent, int32_t(random() % 9000));
            // Starting each chunk at the low byte of its position makes byte p of the stream equal
            // p modulo 256, however the stream is cut.
            reader.Push(Chunk(length, uint8_t(sent)), length);
            sent += length;
            // Occasional pauses let the reader catch up and wait, so both an empty and a filled
            // queue occur.
            if (random() % 8 == 0) {
                Sleep(1);
            }
        }
    });
    std::mt19937 random(5);
    std::vector<uint8_t> out(0x8000);
    int32_t received = 0;
    bool ordered = true;
    while (received < total) {
        // Clipped to what is left, because a read waits for its whole request and would never
        // return if it asked for more than will be pushed.
        const int32_t length = std::min<int32_t>(total - received, int32_t(1 + random() % 0x8000));
        int32_t count = 0;
        ASSERT_TRUE(reader.Read(out.data(), length, count));
        ASSERT_EQ(count, length);
        for (int32_t i = 0; i < count; ++i) {
            ordered = ordered && out[size_t(i)] == uint8_t(received + i);
        }
        received += count;
    }
    pusher.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(reader.QueuedBytes(), 0);
}

constexpr int64_t kBound = CKest::ResumeFileDataReader::kMaxQueuedBytes;

TEST_F(ResumeFileDataReaderTest, RoomForAPieceWithinTheBound)
{
    struct Case {
        const char* label;
        int64_t queued;
        int32_t piece;
        bool roomAtOnce;
    };
    // An empty queue takes a piece of any size; otherwise one larger than the bound would wait for
    // ever. With bytes queued, the sum may reach the bound exactly but not pass it by one byte.
    const Case cases[] = {
        {"empty queue, receive block", 0, 0x8000, true},
        {"empty queue, piece over the bound", 0, 0x7fffffff, true},
        {"exactly full after the piece", kBound - 0x8000, 0x8000, true},
        {"one byte over after the piece", kBound - 0x8000 + 1, 0x8000, false},
        {"full", kBound, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CKest::ResumeFileDataReader reader;
        if (c.queued > 0) {
            reader.Push(Chunk(int32_t(c.queued), 0), int32_t(c.queued));
        }
        // -1 means still waiting, 0 refused and 1 room.
        std::atomic<int> answer{-1};
        std::thread waiter([&] { answer = reader.WaitForRoom(c.piece) ? 1 : 0; });
        // Ends as soon as there is an answer; the cases without room use the full 300 ms.
        for (int waited = 0; answer.load() < 0 && waited < 300; waited += 10) {
            Sleep(10);
        }
        if (c.roomAtOnce) {
            waiter.join();
            EXPECT_EQ(answer.load(), 1);
            continue;
        }
        EXPECT_EQ(answer.load(), -1) << "no room was expected yet";
        // Reading the piece's length makes room for it.
        std::vector<uint8_t> out(size_t(c.piece) + 0x8000);
        int32_t count = 0;
        // Reads just the excess over the bound, which is 1 byte in both waiting cases: (kBound -
        // 0x8000 + 1) + 0x8000 - kBound, and kBound + 1 - kBound. So the smallest sufficient read
        // must wake the waiter.
        ASSERT_TRUE(reader.Read(out.data(), int32_t(c.queued + c.piece - kBound), count));
        waiter.join();
        EXPECT_EQ(answer.load(), 1);
        EXPECT_LE(reader.QueuedBytes() + c.piece, kBound);
    }
}

TEST_F(ResumeFileDataReaderTest, StopEndsAWaitForRoom)
{
    CKest::ResumeFileDataReader reader;
    // A full queue that nobody reads, so only the stop can end the wait.
    reader.Push(Chunk(int32_t(kBound), 0), int32_t(kBound));
    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = reader.WaitForRoom(0x8000) ? 1 : 0; });
    Sleep(200);
    EXPECT_EQ(answer.load(), -1);
    const DWORD started = GetTickCount();
    reader.Stop();
    waiter.join();
    EXPECT_EQ(answer.load(), 0);
    // The unsigned difference stays right even if the tick count wraps between the two calls.
    EXPECT_LT(GetTickCount() - started, 2000u);
    // The stop lasts: a later wait answers false instead of blocking on the queue, which is still
    // full.
    EXPECT_FALSE(reader.WaitForRoom(1));
}

TEST_F(ResumeFileDataReaderTest, AReceiverThatWaitsForRoomNeverQueuesMoreThanTheBound)
{
    CKest::ResumeFileDataReader reader;
    // A quarter more than the bound, so the receiver cannot finish before the decoder reads.
    const int64_t total = kBound + kBound / 4;
    std::atomic<int64_t> most{0};
    std::thread receiver([&] {
        std::mt19937 random(11);
        int64_t sent = 0;
        while (sent < total) {
            const int32_t length = int32_t(std::min<int64_t>(total - sent, 1 + random() % 0x8000));
            // Room granted here cannot vanish before the push, because this is the only thread
            // that adds bytes and the other one only removes them. A second receiver would break
            // that.
            if (!reader.WaitForRoom(length)) {
                return;
            }
            reader.Push(Chunk(length, uint8_t(sent)), length);
            sent += length;
            // Only this thread writes the maximum, so the separate load and store lose nothing.
            most = std::max(most.load(), reader.QueuedBytes());
        }
    });
    // The decoder starts only once the receiver has met the bound.
    for (int waited = 0; reader.QueuedBytes() <= kBound - 0x8000 && waited < 60000; waited += 10) {
        Sleep(10);
    }
    // Time for the receiver to use up any room left for small pieces and come to its wait.
    Sleep(200);
    std::vector<uint8_t> out(0x8000);
    int64_t received = 0;
    bool ordered = true;
    while (received < total) {
        // The receiver waits only while more than kBound - 0x8000 bytes are queued. A read must
        // not ask for more than that, or each side could wait for the other.
        const int32_t length = int32_t(std::min<int64_t>(total - received, 0x8000));
        int32_t count = 0;
        ASSERT_TRUE(reader.Read(out.data(), length, count));
        for (int32_t i = 0; i < count; ++i) {
            ordered = ordered && out[size_t(i)] == uint8_t(received + i);
        }
        received += count;
    }
    receiver.join();
    EXPECT_TRUE(ordered);
    EXPECT_LE(most.load(), kBound);
    // Pieces are at most 0x8000 bytes, so a receiver that met the bound must have queued more than
    // this. It proves that the limit was really reached.
    EXPECT_GT(most.load(), kBound - 0x8000);
}

}  // namespace
