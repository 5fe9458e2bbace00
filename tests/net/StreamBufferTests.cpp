// Stream buffer: plain reads, inflation of zlib and gzip input (also of bytes buffered before
// the switch), and failures that stay failures.
#include "net/StreamBuffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// The window bits choose the wrapper: 15 writes a zlib stream, 31 (15 + 16) a gzip one. A single
// deflate call with Z_FINISH completes the stream only if the output fits, hence the 128 spare
// bytes for header, trailer and slight growth.
std::vector<uint8_t> Compress(const std::string& text, int windowBits)
{
    z_stream stream = {};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(text.size() + 128);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // avail_out now holds the unused room, so the difference is the packed size.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// Reads until a result of 0 or less and hands that result back in last, so the caller can tell a
// drained buffer (0) from a failure (-1). Text read before a failure is still returned.
std::string ReadAll(StreamBuffer& buffer, size_t piece, int32_t& last)
{
    std::string out;
    std::vector<uint8_t> area(piece);
    for (;;) {
        last = buffer.Read(area.data(), area.size());
        if (last <= 0) {
            return out;
        }
        out.append(reinterpret_cast<const char*>(area.data()), static_cast<size_t>(last));
    }
}

TEST(StreamBufferTest, PlainReadsTakeFromTheFront)
{
    StreamBuffer buffer;
    buffer.Append(reinterpret_cast<const uint8_t*>("abcdef"), 6, true);
    uint8_t out[4];
    EXPECT_EQ(buffer.Read(out, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    EXPECT_EQ(buffer.Buffered(), 2u);
    // Asking for more than is left gives a short read of 2; an empty plain buffer then reads as 0,
    // not as an error.
    EXPECT_EQ(buffer.Read(out, 4), 2);
    EXPECT_EQ(buffer.Read(out, 4), 0);
}

TEST(StreamBufferTest, InflatesZlibAndGzipIncludingBytesBufferedBeforeTheSwitch)
{
    const std::string text(10000, 'q');
    for (int windowBits : {15, 31}) {
        SCOPED_TRACE(windowBits);
        std::vector<uint8_t> packed = Compress(text, windowBits);
        StreamBuffer buffer;
        // Ten bytes are the whole gzip header written here, while for zlib they already reach into
        // the packed data. Both must be inflated later although they arrived in plain mode.
        buffer.Append(packed.data(), 10, true);
        buffer.SetMode(kStreamBufferInflate);
        buffer.Append(packed.data() + 10, packed.size() - 10, true);
        int32_t last = 0;
        // The 10000 characters exceed one piece of 700, so inflation has to carry on over many
        // reads.
        EXPECT_EQ(ReadAll(buffer, 700, last), text);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(buffer.InflateError(), 0);
    }
}

TEST(StreamBufferTest, FailuresStay)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        int32_t error;
    };
    std::vector<uint8_t> pastEnd = Compress("done", 15);
    pastEnd.push_back('x');
    // 78 9c passes the zlib header check, and the ff after it then selects an invalid block type.
    // "hello" already fails at the header. In the last case the stream itself is sound, and
    // Z_STREAM_END reports the extra x.
    std::vector<Case> cases = {
        {"bad header", {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff}, Z_DATA_ERROR},
        {"not compressed", {'h', 'e', 'l', 'l', 'o'}, Z_DATA_ERROR},
        {"bytes past the end", pastEnd, Z_STREAM_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuffer buffer;
        buffer.SetMode(kStreamBufferInflate);
        buffer.Append(c.input.data(), c.input.size(), true);
        int32_t last = 0;
        ReadAll(buffer, 64, last);
        EXPECT_EQ(last, -1);
        EXPECT_EQ(buffer.InflateError(), c.error);
        uint8_t out[8];
        // A second read after the failure must fail again instead of reporting an empty buffer.
        EXPECT_EQ(buffer.Read(out, sizeof(out)), -1);
    }
}

TEST(StreamBufferTest, DeflateModeKeepsCompressedOutput)
{
    StreamBuffer buffer;
    buffer.SetMode(kStreamBufferDeflate);
    const std::string text(4000, 'z');
    buffer.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true);
    EXPECT_GT(buffer.Buffered(), 0u);
    // The 4000 equal characters pack far below 200 bytes. The loose bound avoids relying on an
    // exact packed size while still ruling out plain storage.
    EXPECT_LT(buffer.Buffered(), 200u);
}

}  // namespace
