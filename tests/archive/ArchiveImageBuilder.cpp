// Byte-level construction of test archives.
#include "ArchiveImageBuilder.h"

#include <algorithm>
#include <cstring>

// Builds an archive host image in memory: a 16-byte header, a zeroed block body, and data placed
// behind it. Directory and File append records at m_used, while Place writes at absolute offsets
// and grows the image when needed. Records do not grow the image, so the chosen body size must
// hold all of them.
ArchiveImageBuilder::ArchiveImageBuilder(int32_t bodySize)
    : m_image(static_cast<size_t>(16 + bodySize), 0), m_bodySize(bodySize)
{
    Put32(0, 1);
    Put32(4, bodySize);
}

void ArchiveImageBuilder::Put32(size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void ArchiveImageBuilder::Put64(size_t at, int64_t value)
{
    Put32(at, static_cast<int32_t>(value & 0xFFFFFFFF));
    Put32(at + 4, static_cast<int32_t>(value >> 32));
}

void ArchiveImageBuilder::SetNext(int64_t next)
{
    Put64(8, next);
}

void ArchiveImageBuilder::Directory(int32_t parent, int32_t id, const std::string& name, int32_t size)
{
    // The name and its terminator count as at least 16 bytes and the sum is rounded up to a
    // multiple of 4, so "d" gives (17 + 16 + 3) & ~3 = 36.
    if (size == 0)
        size = (17 + std::max<int32_t>(static_cast<int32_t>(name.size()) + 1, 16) + 3) & ~3;
    const size_t at = static_cast<size_t>(16 + m_used);
    Put32(at, 1);
    m_image[at + 4] = static_cast<uint8_t>(size);
    m_image[at + 5] = static_cast<uint8_t>(size >> 8);
    Put32(at + 8, parent);
    Put32(at + 12, id);
    std::memcpy(&m_image[at + 20], name.data(), name.size());
    // size counts from the size field, so the 4 tag bytes before it are added to reach the next
    // record.
    m_used += 4 + size;
}

void ArchiveImageBuilder::File(int32_t parent, uint8_t state, uint8_t flags, int64_t offset,
                               int32_t storedLength, int32_t uncompressedSize, const std::string& name,
                               int32_t size)
{
    // A name of 20 characters gives (29 + 21 + 3) & ~3 = 52.
    if (size == 0)
        size = (29 + std::max<int32_t>(static_cast<int32_t>(name.size()) + 1, 16) + 3) & ~3;
    const size_t at = static_cast<size_t>(16 + m_used);
    Put32(at, 2);
    m_image[at + 4] = static_cast<uint8_t>(size);
    m_image[at + 5] = static_cast<uint8_t>(size >> 8);
    Put32(at + 8, parent);
    m_image[at + 12] = state;
    m_image[at + 13] = flags;
    Put32(at + 16, uncompressedSize);
    Put64(at + 20, offset);
    Put32(at + 28, storedLength);
    std::memcpy(&m_image[at + 32], name.data(), name.size());
    m_used += 4 + size;
}

void ArchiveImageBuilder::Place(int64_t offset, const std::vector<uint8_t>& bytes)
{
    const size_t end = static_cast<size_t>(offset) + bytes.size();
    if (m_image.size() < end)
        m_image.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), m_image.begin() + offset);
}
