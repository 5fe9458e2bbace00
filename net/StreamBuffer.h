// The receive buffer of a stream: plain bytes, or zlib input that Read inflates. Owned by
// its stream; logging thread only.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

enum StreamBufferMode : int32_t {
    kStreamBufferPlain = 0,
    kStreamBufferDeflate = 1,
    kStreamBufferInflate = 2,
};

class StreamBuffer {
public:
    StreamBuffer();
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Appends bytes as they are (plain and inflate modes) or deflated (deflate mode).
    void Append(const uint8_t* data, size_t length, bool flush);
    // Bytes produced into out; -1 for an unknown mode or once inflation has failed.
    int32_t Read(uint8_t* out, size_t capacity);
    void SetMode(int32_t mode);

    // Bytes held: plain bytes, or input not yet inflated.
    size_t Buffered() const { return m_bytes.size() - m_head; }
    // The zlib code of a failed inflation (bytes past the stream's end count as Z_STREAM_END);
    // 0 while none failed.
    int32_t InflateError() const { return m_inflateError; }

private:
    void Consume(size_t count);

    int32_t m_mode;
    z_stream m_zlib;
    std::vector<uint8_t> m_bytes;
    size_t m_head;
    bool m_streamEnded;
    int32_t m_inflateError;
};
