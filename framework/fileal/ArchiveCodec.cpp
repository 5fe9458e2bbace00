// Deflate and inflate of member data through zlib.
#include "framework/fileal/ArchiveCodec.h"

#include <zlib.h>

#include <new>

namespace ArchiveCodec {

namespace {

const int kLevel = 5;
const int kWindowBits = 15;
const int kMemoryLevel = 8;

}  // namespace

bool DeflateMember(const uint8_t* data, size_t length, std::vector<uint8_t>& out)
{
    z_stream stream = {};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The bound covers a finished stream; the sync flush adds at most a few bytes more.
    try {
        out.resize(static_cast<size_t>(deflateBound(&stream, static_cast<uLong>(length))) + 64);
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        return false;
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    size_t produced = 0;
    bool ok = true;
    for (;;) {
        // Set anew on each pass, since the resize below may have moved the buffer. With all of 100
        // bytes filled, the vector doubles to 200 and writing goes on at byte 100.
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int result = deflate(&stream, Z_SYNC_FLUSH);
        produced = out.size() - stream.avail_out;
        // Z_BUF_ERROR means that no progress was possible, not that the stream is damaged, so it
        // does not count as a failure.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        // Room left over means zlib has flushed all it held; a full buffer may leave output
        // pending, so the call is repeated.
        if (stream.avail_out != 0)
            break;
        try {
            out.resize(out.size() * 2);
        } catch (const std::bad_alloc&) {
            ok = false;
            break;
        }
    }
    deflateEnd(&stream);
    out.resize(produced);
    return ok;
}

bool InflateMember(const uint8_t* stored, size_t storedLength, uint8_t* out, size_t outLength)
{
    z_stream stream = {};
    if (inflateInit2(&stream, kWindowBits) != Z_OK)
        return false;
    uint8_t spare = 0;
    stream.next_in = const_cast<Bytef*>(stored);
    stream.avail_in = static_cast<uInt>(storedLength);
    // An empty member may come with a null out, which zlib refuses even with no room to fill.
    stream.next_out = outLength ? out : &spare;
    stream.avail_out = outLength ? static_cast<uInt>(outLength) : 0;
    int result = inflate(&stream, Z_SYNC_FLUSH);
    bool ok = (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && stream.total_out == outLength;
    if (ok && result != Z_STREAM_END && stream.avail_in > 0) {
        // A stream that holds more than the recorded size does not describe this member.
        stream.next_out = &spare;
        // One byte of room tells a trailing flush marker from more data: for a 10-byte member the
        // marker leaves total_out at 10, a further byte makes it 11 and fails.
        stream.avail_out = 1;
        result = inflate(&stream, Z_SYNC_FLUSH);
        ok = (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && stream.total_out == outLength;
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace ArchiveCodec
