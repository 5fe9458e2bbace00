// Reading and writing the archive version record.
#include "framework/assets/ArchiveVersion.h"

#include <cstdint>
#include <cstring>

namespace {

// Stores a text as a length-prefixed record in one archive member and reads it back. The writer
// emits four length bytes, low byte first, and then the text; the reader rebuilds the length,
// checks it and then reads the text, so the two functions must change together. The reader reports
// every failure as an empty string.
const char kVersionMember[] = "version.ver";
constexpr int32_t kMaxVersionLength = 259;

}  // namespace

std::string ReadArchiveVersion(CKest::IFileAL& archive)
{
    ScopedFile file(archive.OpenRead(kVersionMember));
    if (file.IsEmpty()) {
        return std::string();
    }
    uint8_t lengthBytes[4] = {0, 0, 0, 0};
    file.Read(lengthBytes, sizeof(lengthBytes));
    // Bytes 03 01 00 00 give 259, the longest length accepted below.
    int32_t length = static_cast<int32_t>(static_cast<uint32_t>(lengthBytes[0]) |
                                          static_cast<uint32_t>(lengthBytes[1]) << 8 |
                                          static_cast<uint32_t>(lengthBytes[2]) << 16 |
                                          static_cast<uint32_t>(lengthBytes[3]) << 24);
    // The upper bound keeps the next read inside text; the lower one also catches a prefix left at
    // its initial zeros.
    if (length <= 0 || length > kMaxVersionLength) {
        return std::string();
    }
    char text[kMaxVersionLength];
    if (file.Read(text, length) != length) {
        return std::string();
    }
    // The bytes carry no guaranteed terminator, so the search for one is bounded by length.
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

std::string WriteArchiveVersion(CKest::IFileAL& archive, const std::string& version)
{
    ScopedFile file(archive.OpenWrite(kVersionMember));
    if (!file.IsEmpty()) {
        uint32_t length = static_cast<uint32_t>(version.size());
        uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        file.Get()->Write(lengthBytes, sizeof(lengthBytes));
        file.Get()->Write(version.data(), static_cast<int32_t>(version.size()));
    }
    return version;
}
