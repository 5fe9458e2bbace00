// Loading, editing and storing one member's contents.
#include "framework/fileal/ArchiveFileHandle.h"

#include "framework/fileal/ArchiveCodec.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A buffer taken from the engine's spares for one scope and given back at its end.
struct SpareBuffer {
    explicit SpareBuffer(ArchiveBuffers& spares) : spares(spares), bytes(spares.Take()) {}
    ~SpareBuffer() { spares.Give(bytes); }
    // A copy would give back a buffer that was taken only once.
    SpareBuffer(const SpareBuffer&) = delete;
    SpareBuffer& operator=(const SpareBuffer&) = delete;

    ArchiveBuffers& spares;
    std::vector<uint8_t> bytes;
};

}  // namespace

ArchiveFileHandle::ArchiveFileHandle(ArchiveFileSystem* archive, FileRecord* record,
                                     const std::string& path, int mode)
    : m_archive(archive), m_record(record), m_path(path), m_mode(mode), m_contents(archive->Buffers().Take())
{
}

ArchiveFileHandle::~ArchiveFileHandle()
{
    Close();
}

bool ArchiveFileHandle::Load()
{
    // A null record stands for a new member, which has no stored bytes to read.
    if (!m_record)
        return true;
    try {
        if (m_record->flags & ArchiveFormat::kFlagDeflated) {
            SpareBuffer stored(m_archive->Buffers());
            stored.bytes.resize(static_cast<size_t>(m_record->storedLength));
            if (!m_archive->ReadAt(m_record->offset, stored.bytes.data(), m_record->storedLength))
                return false;
            // The recorded size fixes the length first, because InflateMember accepts only a
            // stream that fills it exactly.
            m_contents.resize(static_cast<size_t>(m_record->uncompressedSize));
            if (!ArchiveCodec::InflateMember(stored.bytes.data(), stored.bytes.size(), m_contents.data(),
                                             m_contents.size())) {
                m_contents.clear();
                SetFileSystemError(ErrFailedToReadFile.WithDetail(m_path));
                return false;
            }
            return true;
        }
        m_contents.resize(static_cast<size_t>(m_record->storedLength));
        return m_archive->ReadAt(m_record->offset, m_contents.data(), m_record->storedLength);
    } catch (const std::bad_alloc&) {
        m_contents.clear();
        SetFileSystemError(ErrFailedMemoryAllocation.WithDetail(m_path));
        return false;
    }
}

int32_t ArchiveFileHandle::Read(void* buffer, int32_t length)
{
    if (length <= 0 || m_position >= Size())
        return 0;
    // Near the end the count is cut to what is left: at position 6 of 10, a request for 8 bytes
    // gets 4.
    const int32_t count = std::min(length, Size() - m_position);
    std::memcpy(buffer, m_contents.data() + m_position, static_cast<size_t>(count));
    m_position += count;
    return count;
}

int32_t ArchiveFileHandle::Write(const void* buffer, int32_t length)
{
    // The sum is taken in 64 bits, since position plus length could overflow int32_t before the
    // comparison.
    if (length < 0 || static_cast<int64_t>(m_position) + length > INT32_MAX)
        return 0;
    try {
        // The contents end where the write ends: 3 bytes written at position 4 of 10 leave 7. A
        // zero length still cuts at the position and marks the member for storing.
        m_contents.resize(static_cast<size_t>(m_position) + static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (length > 0)
        std::memcpy(m_contents.data() + m_position, buffer, static_cast<size_t>(length));
    m_position += length;
    m_dirty = true;
    return length;
}

void ArchiveFileHandle::Seek(int32_t offset, int32_t origin)
{
    int64_t position = m_position;
    if (origin == 0)
        position = offset;
    else if (origin == 1)
        position += offset;
    else if (origin == 2)
        position = Size();
    // Clamping keeps the position within 0 and Size(), which Read and Write rely on. In a member
    // of 10 bytes, moving by 20 from position 6 gives 26 and lands on 10; moving by -9 gives -3
    // and lands on 0.
    m_position = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(position, Size())));
}

void ArchiveFileHandle::Close()
{
    // A null m_archive marks a handle already closed, so the destructor can call this after an
    // explicit Close.
    if (!m_archive)
        return;
    if (m_dirty) {
        // Storing comes before the release: the handle still counts as open while its data is
        // written, and Compact refuses to run as long as the count is not zero.
        SpareBuffer stored(m_archive->Buffers());
        if (ArchiveCodec::DeflateMember(m_contents.data(), m_contents.size(), stored.bytes))
            m_archive->WriteFile(m_record, stored.bytes.data(), static_cast<int32_t>(stored.bytes.size()),
                                 Size(), m_path, true, ArchiveFormat::kDeflateLevel);
        else
            SetFileSystemError(ErrFailedToWriteToFile.WithDetail(m_path));
    }
    // The contents go back only now, since the store above reads both their bytes and their size.
    m_archive->Buffers().Give(m_contents);
    m_archive->ReleaseOpenFile(this);
    m_archive = nullptr;
}
