// The file-system interface every file goes through (plain directory or archive), the owner of
// one open file, and the base-directory helpers. Paths are UTF-8 with '/' between names.
// A file, a search handle and a ScopedFile belong to one thread at a time.
#pragma once

// Included first so that CreateDirectory means the same method in every translation unit.
#include <windows.h>

#include "framework/core/DateTime.h"

#include <cstdint>
#include <string>

class ArchiveFileSystem;

namespace CKest {

// One open file. Positions and sizes are signed 32-bit. Close deletes the object.
class IFile {
protected:
    // Only Close deletes a file.
    virtual ~IFile();

public:
    virtual int32_t Read(void* buffer, int32_t length) = 0;
    virtual int32_t Write(const void* buffer, int32_t length) = 0;
    // Closes the file and deletes the object; the pointer is dead afterwards.
    virtual void Close() = 0;
    // The position is at or after the end.
    virtual bool Eof() = 0;
    virtual int32_t Tell() = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end. Answers offset.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Size() = 0;
    virtual bool Flush() = 0;
    // Not valid when the time cannot be read.
    virtual DateTime GetModificationTime() = 0;
};

// A directory search: the current entry's UTF-8 name (no directory part) and kind.
class ISearchHandle {
public:
    virtual ~ISearchHandle();

    std::string name;
    bool isDirectory = false;
};

// Open calls answer a new file that the caller owns until IFile::Close, or null.
class IFileAL {
public:
    virtual ~IFileAL();
    // An existing file, for reading.
    virtual IFile* OpenRead(const std::string& path) = 0;
    // Reading and writing, created when missing, contents kept, position 0.
    virtual IFile* OpenReadWrite(const std::string& path) = 0;
    // Writing, the contents replaced.
    virtual IFile* OpenWrite(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // One directory level; false when it already exists.
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool Move(const std::string& from, const std::string& to) = 0;
    virtual bool Delete(const std::string& path) = 0;
    // A new search on the first match, or null when nothing matches.
    virtual ISearchHandle* FindFirst(const std::string& pattern) = 0;
    // False at the end, the fields keeping the last entry.
    virtual bool FindNext(ISearchHandle* search) = 0;
    // Ends the search and deletes the handle.
    virtual bool FindClose(ISearchHandle* search) = 0;
    // Sets an open file's length; the file must come from this file system.
    virtual bool SetLength(IFile* file, int64_t length) = 0;
    virtual bool IsNativeFileSystem() = 0;
    // The archive engine behind this file system, or null.
    virtual ArchiveFileSystem* GetArchive() = 0;
};

}  // namespace CKest

// Owns one open file (closed on destruction); empty when it holds none. Not copyable.
class ScopedFile {
public:
    ScopedFile() = default;
    explicit ScopedFile(CKest::IFile* file) : m_file(file) {}
    ~ScopedFile();
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    // Closes the held file, holds the given one; answers whether it is not null.
    bool Attach(CKest::IFile* file);
    // Closes the held file and empties; answers whether there was one. Safe to call twice.
    bool Close();
    bool IsEmpty() const { return m_file == nullptr; }
    CKest::IFile* Get() const { return m_file; }
    // True when empty.
    bool Eof();
    // 0 when empty.
    int32_t Read(void* buffer, int32_t length);

private:
    CKest::IFile* m_file = nullptr;
};

// The process's current directory as UTF-8 with '/' separators, without a trailing '/'
// (except at a drive root). An empty text means failure: callers must not build paths on it.
std::string GetCurrentDirectoryPath();
// Base directory of the log, settings and loose program files: the current directory, taken
// anew at each call. Empty on failure, as above. Callers append "/" and a name.
std::string GetWorkingDirectory();
