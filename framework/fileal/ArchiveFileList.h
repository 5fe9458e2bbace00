// The full paths of every live member of an archive, in tree order (byte order at each level,
// a directory's members at the place of its name); for directory searches and copies.
// Belongs to the thread that made it; only Begin takes the archive's lock.
#pragma once

#include <cstdint>
#include <list>
#include <string>

class ArchiveFileSystem;

class ArchiveFileList {
public:
    explicit ArchiveFileList(ArchiveFileSystem* archive) : m_archive(archive), m_current(m_names.end()) {}
    ArchiveFileList(const ArchiveFileList&) = delete;
    ArchiveFileList& operator=(const ArchiveFileList&) = delete;

    // Builds the list anew; the pattern is not used.
    void Begin(const std::string& pattern);
    bool Next(std::string& out);
    int32_t Count() const { return static_cast<int32_t>(m_names.size()); }

private:
    ArchiveFileSystem* m_archive;
    std::list<std::string> m_names;
    std::list<std::string>::iterator m_current;
};
