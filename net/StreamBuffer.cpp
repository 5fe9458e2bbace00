// Receive buffer with optional zlib inflation. Rejected input is never silently kept: a zlib
// error, or bytes after the end of the compressed stream, make every later Read fail.
#include "net/StreamBuffer.h"

#include <cstring>

namespace {

// Keeps received bytes in one vector with a read position, m_head, and turns them into output
// according to the mode. Deflate mode compresses in Append, while inflate mode stores the input
// raw and expands it in Read, so output never exceeds the caller's room. The first inflation error
// is remembered and blocks later reads.
constexpr size_t kDeflateStep = 8192;
constexpr int kInflateWindowBits = 47;  // zlib or gzip header, window up to 32 KB

}  // namespace

StreamBuffer::StreamBuffer()
    : m_mode(kStreamBufferPlain), m_zlib(), m_head(0), m_streamEnded(false), m_inflateError(0)
{
    // Null selects zlib's own allocator; these must be set before SetMode initialises the stream.
    m_zlib.zalloc = Z_NULL;
    m_zlib.zfree = Z_NULL;
    m_zlib.opaque = Z_NULL;
}

StreamBuffer::~StreamBuffer()
{
    if (m_mode == kStreamBufferDeflate) {
        deflateEnd(&m_zlib);
    } else if (m_mode == kStreamBufferInflate) {
        inflateEnd(&m_zlib);
    }
}

void StreamBuffer::Append(const uint8_t* data, size_t length, bool flush)
{
    if (length == 0) {
        return;
    }
    if (m_mode != kStreamBufferDeflate) {
        m_bytes.insert(m_bytes.end(), data, data + length);
        return;
    }
    m_zlib.next_in = const_cast<Bytef*>(data);
    m_zlib.avail_in = static_cast<uInt>(length);
    uint8_t step[kDeflateStep];
    for (;;) {
        m_zlib.next_out = step;
        m_zlib.avail_out = sizeof(step);
        deflate(&m_zlib, flush ? Z_PARTIAL_FLUSH : Z_NO_FLUSH);
        size_t produced = sizeof(step) - m_zlib.avail_out;
        // A full step may leave more output inside zlib, so deflate is called until it yields
        // nothing.
        if (produced == 0) {
            break;
        }
        m_bytes.insert(m_bytes.end(), step, step + produced);
    }
}

int32_t StreamBuffer::Read(uint8_t* out, size_t capacity)
{
    if (m_mode < kStreamBufferPlain || m_mode > kStreamBufferInflate || m_inflateError != 0) {
        return -1;
    }
    size_t buffered = Buffered();
    if (m_mode != kStreamBufferInflate) {
        size_t count = buffered < capacity ? buffered : capacity;
        if (count > 0) {
            memcpy(out, m_bytes.data() + m_head, count);
            Consume(count);
        }
        return static_cast<int32_t>(count);
    }
    if (buffered == 0 || capacity == 0) {
        return 0;
    }
    // The compressed stream ended in an earlier Read, so bytes that came since belong to nothing
    // and count as an error.
    if (m_streamEnded) {
        m_inflateError = Z_STREAM_END;
        return -1;
    }
    m_zlib.next_in = m_bytes.data() + m_head;
    m_zlib.avail_in = static_cast<uInt>(buffered);
    m_zlib.next_out = out;
    m_zlib.avail_out = static_cast<uInt>(capacity);
    int result = inflate(&m_zlib, Z_SYNC_FLUSH);
    // zlib may stop with input left because out is full; only the part it used is dropped, and the
    // rest waits for the next Read.
    size_t consumed = buffered - m_zlib.avail_in;
    size_t produced = capacity - m_zlib.avail_out;
    Consume(consumed);
    if (result == Z_STREAM_END) {
        m_streamEnded = true;
        if (Buffered() > 0) {
            m_inflateError = Z_STREAM_END;
        }
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        // Z_BUF_ERROR is not a failure: zlib could make no progress for now, and a later Read can
        // continue.
        m_inflateError = result;
    }
    // Bytes produced before the error are still delivered; the next Read then returns -1.
    if (m_inflateError != 0 && produced == 0) {
        return -1;
    }
    return static_cast<int32_t>(produced);
}

void StreamBuffer::SetMode(int32_t mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    if (mode == kStreamBufferDeflate) {
        deflateInit2(&m_zlib, 9, Z_DEFLATED, 14, 3, Z_DEFAULT_STRATEGY);
    } else if (mode == kStreamBufferInflate) {
        inflateInit2(&m_zlib, kInflateWindowBits);
    }
}

void StreamBuffer::Consume(size_t count)
{
    m_head += count;
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
    } else if (m_head > kDeflateStep && m_head * 2 > m_bytes.size()) {
        // The unread rest is moved only when it is shorter than the part already read, which keeps
        // copying cheap. Of 20000 bytes, a head at 9000 stays, while one at 10001 triggers the
        // move.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}
