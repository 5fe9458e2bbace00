// The read-ahead over a blocking source: every byte comes out once and in order whatever the
// sizes of the reads on either side, then the end or the failure; the source is read on a
// thread of its own and never further ahead than the bound; a stop ends the thread while it
// waits for room or for the source, which is not read again.
#include "framework/assets/ReadAhead.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using CKest::ReadAhead;

// Answers the bytes of its text in pieces of at most step bytes, then end or failure; counts
// the bytes it gave and records the threads it was called on.
struct ScriptedSource {
    std::string text;
    int32_t step = 1;
    bool fails = false;
    size_t at = 0;
    // The counters are atomic because the test thread reads them while the read-ahead thread is
    // calling Read. The plain fields are set before the start, and afterwards only Read changes
    // the position.
    std::atomic<int64_t> given{0};
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};

    int32_t Read(void* buffer, int32_t length)
    {
        ++calls;
        thread = GetCurrentThreadId();
        // The end or the failure is answered only when the whole text has been given, so a failing
        // source still delivers every byte first.
        if (at == text.size()) {
            return fails ? -1 : 0;
        }
        // With 5000 bytes and a step of 7, a large enough buffer gets 714 pieces of 7 and a last
        // one of 2. The next call then answers the end.
        const size_t piece = std::min(text.size() - at, size_t(std::min(length, step)));
        std::memcpy(buffer, text.data() + at, piece);
        at += piece;
        given += int64_t(piece);
        return int32_t(piece);
    }
};

// The fixed seed gives the same bytes on each run. The character comes from bits 16 to 23, because
// the low bits of such a generator repeat after short cycles and could hide a lost or repeated
// piece.
std::string Text(size_t length)
{
    std::string text(length, '\0');
    uint32_t state = 7;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 16);
    }
    return text;
}

TEST(ReadAheadTest, BytesComeOutInOrderThenTheEndOrTheFailure)
{
    struct Case {
        size_t length;
        int32_t sourceStep;
        int32_t takeLength;
        bool fails;
    };
    // The cases cover an empty source with either ending, pieces that do not line up with the
    // takes, and texts of three times the bound plus 11 bytes. Those cannot fit in the queue at
    // once, so the thread gets through them only as Take frees room.
    const Case cases[] = {
        {0, 1, 100, false},
        {0, 1, 100, true},
        {1, 1, 1, false},
        {5000, 7, 3, false},
        {300000, ReadAhead::kChunk, 0x8000, false},
        {3 * ReadAhead::kMaxQueued + 11, ReadAhead::kChunk, 0x8000, false},
        {3 * ReadAhead::kMaxQueued + 11, 1000, ReadAhead::kChunk * 2, true},
    };
    for (const Case& c : cases) {
        ScriptedSource source;
        source.text = Text(c.length);
        source.step = c.sourceStep;
        source.fails = c.fails;
        // The source is declared before the read-ahead and so is destroyed after it; the thread
        // uses it by reference.
        ReadAhead ahead([&source](void* buffer, int32_t length) { return source.Read(buffer, length); });
        ASSERT_TRUE(ahead.Start());
        std::string out;
        std::vector<char> buffer(size_t(c.takeLength));
        int32_t count = 0;
        // Take may give fewer bytes than asked for, so only the count it returns is appended.
        while ((count = ahead.Take(buffer.data(), c.takeLength)) > 0) {
            out.append(buffer.data(), size_t(count));
        }
        EXPECT_EQ(c.fails ? -1 : 0, count) << c.length;
        // The result lasts: a further Take repeats the end or the failure and does not wait for
        // more.
        EXPECT_EQ(c.fails ? -1 : 0, ahead.Take(buffer.data(), c.takeLength)) << c.length;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole of both texts.
        EXPECT_TRUE(out == source.text) << c.length << " bytes, " << out.size() << " taken";
        EXPECT_NE(GetCurrentThreadId(), source.thread.load());
    }
}

TEST(ReadAheadTest, TheSourceIsNeverReadFurtherAheadThanTheBound)
{
    ScriptedSource source;
    // Four times the bound, so that the bound and not the end of the text is what halts the
    // reading.
    source.text = Text(4 * ReadAhead::kMaxQueued);
    source.step = ReadAhead::kChunk;
    ReadAhead ahead([&source](void* buffer, int32_t length) { return source.Read(buffer, length); });
    ASSERT_TRUE(ahead.Start());
    for (int turn = 0; turn < 3; ++turn) {
        // Time for the thread to fill the queue again; the lower limit below depends on it.
        Sleep(300);
        // Bytes given less bytes taken is what lies ahead: the turns subtract 0, 1000 and 2000.
        // The lower limit leaves one chunk of slack, since the thread may wait until a whole chunk
        // fits.
        const int64_t taken = int64_t(turn) * 1000;
        EXPECT_LE(source.given.load() - taken, int64_t(ReadAhead::kMaxQueued)) << turn;
        EXPECT_GE(source.given.load() - taken, int64_t(ReadAhead::kMaxQueued - ReadAhead::kChunk)) << turn;
        std::vector<char> buffer(1000);
        ASSERT_EQ(1000, ahead.Take(buffer.data(), 1000));
        EXPECT_TRUE(std::string(buffer.data(), 1000) == source.text.substr(size_t(taken), 1000));
    }
    // Most of the text is still unread here, so this stop meets a thread that has no room.
    ahead.Stop();
}

TEST(ReadAheadTest, StopEndsTheThreadWhileItWaitsForRoomOrForTheSource)
{
    for (bool blockedInSource : {false, true}) {
        // Both events are manual-reset and stay set, so a wait that comes after the signal returns
        // at once.
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> calls{0};
        std::atomic<bool> stopped{false};
        std::atomic<int> callsAfterStop{0};
        {
            ReadAhead ahead([&](void* buffer, int32_t length) {
                // Calls are counted on entry. A call already inside the source when the stop comes
                // is therefore not taken for a call after it.
                ++calls;
                if (stopped.load()) {
                    ++callsAfterStop;
                }
                if (blockedInSource) {
                    SetEvent(entered);
                    WaitForSingleObject(release, INFINITE);
                }
                std::memset(buffer, 'x', size_t(length));
                return length;
            });
            ASSERT_TRUE(ahead.Start());
            if (blockedInSource) {
                ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));
            } else {
                // The source always fills the buffer, so this many chunk-sized reads fill the
                // queue. The sleep after the loop lets the last one be queued and the thread reach
                // its wait for room.
                while (calls.load() < int(ReadAhead::kMaxQueued / ReadAhead::kChunk)) {
                    Sleep(10);
                }
                Sleep(100);
            }
            // Without this release the blocked source would wait for good and its thread could not
            // end. It comes 200 ms later, so that the stop is asked for while the source is still
            // blocked.
            std::thread releaser([&] {
                Sleep(200);
                SetEvent(release);
            });
            // Set before the stop, so that any source call begun from here on is counted as a
            // breach.
            stopped = true;
            ahead.Stop();
            releaser.join();
            std::vector<char> buffer(100);
            // Take must still return after a stop. Left-over bytes or a plain end are both
            // accepted, but not a failure.
            EXPECT_LE(0, ahead.Take(buffer.data(), 100));
        }
        // Checked, and the events closed, only after the inner block has destroyed the read-ahead
        // whose callback uses them.
        EXPECT_EQ(0, callsAfterStop.load()) << blockedInSource;
        CloseHandle(entered);
        CloseHandle(release);
    }
}

}  // namespace
