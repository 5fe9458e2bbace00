// The file-system interface over one archive: members open, read, write and list like plain
// files. A FileALArchive embeds its engine; its files and searches belong to the thread that
// made them, and only the engine's calls are shared between threads.
#pragma once

#include "framework/fileal/ArchiveFileHandle.h"
#include "framework/fileal/ArchiveFileList.h"
#include "framework/fileal/ArchiveFileSystem.h"
#include "framework/fileal/FileAL.h"

#include <memory>
#include <string>

namespace CKest {

class FileALArchive : public IFileAL {
public:
    // Opens the archive, creating it when no file exists; null when that fails (the cause is
    // in FileSystemLastError). A host-file interface given here replaces the plain one.
    static FileALArchive* Create(const std::string& path,
                                 std::unique_ptr<FileInterface> fileInterface = nullptr);
    ~FileALArchive() override;

    IFile* OpenRead(const std::string& path) override;
    IFile* OpenReadWrite(const std::string& path) override;
    // As OpenReadWrite: nothing is cut until the first write.
    IFile* OpenWrite(const std::string& path) override;
    // True for a directory too.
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

private:
    explicit FileALArchive(std::unique_ptr<FileInterface> fileInterface);
    IFile* OpenMember(const std::string& path, int mode);

    ArchiveFileSystem m_archive;
};

class FileALArchiveFile : public IFile {
public:
    explicit FileALArchiveFile(ArchiveFileHandle* handle) : m_handle(handle) {}

    int32_t Read(void* buffer, int32_t length) override;
    int32_t Write(const void* buffer, int32_t length) override;
    void Close() override;
    bool Eof() override;
    int32_t Tell() override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Size() override;
    // Nothing: the contents reach the archive on close.
    bool Flush() override;
    // Members carry no time: now.
    DateTime GetModificationTime() override;

private:
    ~FileALArchiveFile() override = default;

    std::unique_ptr<ArchiveFileHandle> m_handle;
};

class FileALArchiveSearch : public ISearchHandle {
public:
    explicit FileALArchiveSearch(ArchiveFileSystem* archive) : list(archive) {}

    ArchiveFileList list;
};

}  // namespace CKest
