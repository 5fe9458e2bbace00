// The plain-directory file system over Windows files, its open file and search handle, and the
// one process-wide instance (created first and destroyed last by the launcher's main thread).
// It keeps no state and may be used from every thread at once.
#pragma once

#include "framework/core/ScopedHandle.h"
#include "framework/fileal/FileAL.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace CKest {

// Open modes of FileALDirect::OpenFile.
enum FileOpenMode : int {
    kOpenRead = 0,       // GENERIC_READ, shared with readers, existing file
    kOpenReadWrite = 1,  // read and write, not shared, created when missing
    kOpenWrite = 2,      // write, not shared, emptied or created
};

class FileALDirect : public IFileAL {
public:
    ~FileALDirect() override;
    IFile* OpenRead(const std::string& path) override;
    IFile* OpenReadWrite(const std::string& path) override;
    IFile* OpenWrite(const std::string& path) override;
    // True only for a file that opens for reading (a directory answers false).
    bool Exists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool Move(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    ISearchHandle* FindFirst(const std::string& pattern) override;
    bool FindNext(ISearchHandle* search) override;
    bool FindClose(ISearchHandle* search) override;
    bool SetLength(IFile* file, int64_t length) override;
    bool IsNativeFileSystem() override;
    ArchiveFileSystem* GetArchive() override;

    // Replaces an existing target in one step and returns once the move is on disk; the target
    // stays whole when the move fails.
    virtual bool MoveReplacing(const std::string& from, const std::string& to);
    // A new FileALDirectFile, or null for an unknown mode or a failed open.
    virtual IFile* OpenFile(const std::string& path, int mode);
    virtual IFile* OpenFileForward(const std::string& path, int mode);
};

class FileALDirectFile : public IFile {
public:
    explicit FileALDirectFile(HANDLE handle) : m_handle(handle) {}

    int32_t Read(void* buffer, int32_t length) override;
    int32_t Write(const void* buffer, int32_t length) override;
    void Close() override;
    bool Eof() override;
    // The low 32 bits of the position.
    int32_t Tell() override;
    // From the start the offset is taken as unsigned 32-bit, so positions up to 4 GiB - 1 are
    // reachable; from the current position or the end it is signed (negative moves back).
    int32_t Seek(int32_t offset, int32_t origin) override;
    // The low 32 bits of the size; 0 on failure.
    int32_t Size() override;
    bool Flush() override;
    DateTime GetModificationTime() override;

    HANDLE GetHandle() const { return m_handle.Get(); }

private:
    ~FileALDirectFile() override = default;

    ScopedHandle m_handle;
};

class FileALDirectSearchHandle : public ISearchHandle {
public:
    explicit FileALDirectSearchHandle(HANDLE findHandle) : m_findHandle(findHandle) {}
    // Closes the search if FileALDirect::FindClose has not.
    ~FileALDirectSearchHandle() override;
    FileALDirectSearchHandle(const FileALDirectSearchHandle&) = delete;
    FileALDirectSearchHandle& operator=(const FileALDirectSearchHandle&) = delete;

    HANDLE GetFindHandle() const { return m_findHandle; }
    // Ends the search; the result of FindClose, false when it was already closed.
    bool CloseSearch();

private:
    HANDLE m_findHandle;
};

}  // namespace CKest

// CreateFileW on a UTF-8 path; on Windows 95, 98 and Me the access mask is first reduced to
// what those systems take. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileHandle(const std::string& path, DWORD access, DWORD sharing,
                        SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                        HANDLE templateFile);

// The one plain-directory file system; set by CreateFileALDirect, cleared by DestroyFileALDirect.
extern CKest::FileALDirect* g_fileSystem;

CKest::FileALDirect* CreateFileALDirect();
void DestroyFileALDirect();
