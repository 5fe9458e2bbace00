// Hand-made archive host files for the tests, built byte by byte from the format description:
// one block of a chosen body size, records added in order, data placed at chosen offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArchiveImageBuilder {
public:
    explicit ArchiveImageBuilder(int32_t bodySize = 51200);

    // A record of the size the format's rule gives when size is 0.
    void Directory(int32_t parent, int32_t id, const std::string& name, int32_t size = 0);
    void File(int32_t parent, uint8_t state, uint8_t flags, int64_t offset, int32_t storedLength,
              int32_t uncompressedSize, const std::string& name, int32_t size = 0);
    // Copies bytes to an absolute offset of the host file, growing it as needed.
    void Place(int64_t offset, const std::vector<uint8_t>& bytes);
    // Sets the header's next field.
    void SetNext(int64_t next);

    const std::vector<uint8_t>& Image() const { return m_image; }
    int32_t Used() const { return m_used; }

private:
    void Put32(size_t at, int32_t value);
    void Put64(size_t at, int64_t value);

    std::vector<uint8_t> m_image;
    int32_t m_bodySize;
    int32_t m_used = 0;
};
