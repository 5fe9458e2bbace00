// One open member of an archive: its whole contents in memory, inflated when it opens and
// deflated back into the archive when it is closed after a write. Made by
// ArchiveFileSystem::OpenFile; belongs to the thread that opened it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArchiveFileSystem;
struct FileRecord;

class ArchiveFileHandle {
public:
    ArchiveFileHandle(ArchiveFileSystem* archive, FileRecord* record, const std::string& path, int mode);
    ~ArchiveFileHandle();
    ArchiveFileHandle(const ArchiveFileHandle&) = delete;
    ArchiveFileHandle& operator=(const ArchiveFileHandle&) = delete;

    // Loads the member's contents (nothing for a new member); called under the archive's lock.
    // False, with the failure recorded, when the stored bytes cannot be read or inflated whole.
    bool Load();

    int32_t Read(void* buffer, int32_t length);
    // Cuts the contents at position + length (or extends them with zeros) and copies the bytes
    // there. Answers the bytes taken: 0 for a negative length or one past the 32-bit range.
    int32_t Write(const void* buffer, int32_t length);
    void Seek(int32_t offset, int32_t origin);
    int32_t Tell() const { return m_position; }
    int32_t Size() const { return static_cast<int32_t>(m_contents.size()); }
    bool Eof() const { return Size() <= m_position; }
    // Stores the contents when they were written, then releases the handle. A second call does
    // nothing.
    void Close();

private:
    ArchiveFileSystem* m_archive;
    FileRecord* m_record;
    std::string m_path;
    int32_t m_mode;
    int32_t m_position = 0;
    std::vector<uint8_t> m_contents;
    bool m_dirty = false;
};
