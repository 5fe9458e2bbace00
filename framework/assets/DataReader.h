// The byte source of an LZMA decode: a local file, an asset-host request or the chunk queue of
// a resumable download. A reader belongs to the thread that decodes from it, except that a
// queue reader also takes Push calls from one other thread.
#pragma once

#include <cstdint>
#include <string>

namespace CKest {

class DataReader {
public:
    DataReader() = default;
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;
    virtual ~DataReader();

    // size receives the byte count the source announces.
    virtual bool Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart) = 0;
    // read receives the count, 0 at the end; false on failure.
    virtual bool Read(void* buffer, int32_t length, int32_t& read) = 0;
    virtual void Close() = 0;
    // True when the bytes come from the asset server.
    virtual bool IsRemote();
    // Hands over a buffer that the reader then owns; readers without a queue free it.
    virtual void Push(uint8_t* buffer, int32_t length);
};

}  // namespace CKest
