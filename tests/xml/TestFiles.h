// The in-memory IFile of the XML and preference tests, which can be told to write short or fail
// a read. Test thread only.
#pragma once

#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <string>

// A file over a string. Writes append (at most writeLimit bytes in all, when set); reads give
// the contents, but once readFailAt bytes have been read every read answers 0 before the end.
class MemoryFile : public CKest::IFile {
public:
    explicit MemoryFile(const std::string& contents = std::string(), int32_t writeLimit = -1,
                        int32_t readFailAt = -1, bool* closed = nullptr);

    int32_t Read(void* buffer, int32_t length) override;
    int32_t Write(const void* buffer, int32_t length) override;
    void Close() override;
    bool Eof() override;
    int32_t Tell() override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Size() override;
    bool Flush() override;
    DateTime GetModificationTime() override;

    const std::string& Contents() const { return contents; }

private:
    ~MemoryFile() override = default;

    std::string contents;
    int32_t position = 0;
    int32_t writeLimit;
    int32_t readFailAt;
    bool* closed;
};
