// The in-memory test file.
#include "tests/xml/TestFiles.h"

#include "framework/core/DateTime.h"
#include <algorithm>
#include <cstring>

// The string is both the source of reads and the target of writes, and Read, Write, Seek and Tell
// share one position. A negative writeLimit or readFailAt switches that limit off, and closed may
// be null.
MemoryFile::MemoryFile(const std::string& contents, int32_t writeLimit, int32_t readFailAt,
                       bool* closed)
    : contents(contents), writeLimit(writeLimit), readFailAt(readFailAt), closed(closed) {}

int32_t MemoryFile::Read(void* buffer, int32_t length) {
    // Only the start of a read is checked, so with readFailAt 10 a 16-byte read at 0 still gives
    // 16 bytes and the next one gives 0.
    if (readFailAt >= 0 && position >= readFailAt) {
        return 0;
    }
    int32_t available = static_cast<int32_t>(contents.size()) - position;
    int32_t count = std::max(0, std::min(length, available));
    std::memcpy(buffer, contents.data() + position, static_cast<size_t>(count));
    position += count;
    return count;
}

int32_t MemoryFile::Write(const void* buffer, int32_t length) {
    int32_t count = length;
    if (writeLimit >= 0) {
        // The limit counts the initial contents too: with 6 bytes held and a limit of 10, a 9-byte
        // write stores 4.
        count = std::min(length, writeLimit - static_cast<int32_t>(contents.size()));
    }
    count = std::max(0, count);
    contents.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    position = static_cast<int32_t>(contents.size());
    return count;
}

void MemoryFile::Close() {
    if (closed) {
        *closed = true;
    }
    // The object frees itself, so it must come from new and must not be touched after Close.
    delete this;
}

bool MemoryFile::Eof() { return position >= static_cast<int32_t>(contents.size()); }

int32_t MemoryFile::Tell() { return position; }

int32_t MemoryFile::Seek(int32_t offset, int32_t origin) {
    int32_t base = origin == 2 ? static_cast<int32_t>(contents.size())
                               : origin == 1 ? position : 0;
    position = base + offset;
    return offset;
}

int32_t MemoryFile::Size() { return static_cast<int32_t>(contents.size()); }

bool MemoryFile::Flush() { return true; }

DateTime MemoryFile::GetModificationTime() { return DateTime(); }
