// The archive file system's slots, each a thin call into the embedded engine or the handle.
#include "framework/fileal/FileALArchive.h"

#include "framework/core/DateTime.h"

namespace CKest {

FileALArchive::FileALArchive(std::unique_ptr<FileInterface> fileInterface)
    : m_archive(std::move(fileInterface))
{
}

// The caller owns the result. On failure the object is deleted, so its destructor also runs for an
// archive that did not open.
FileALArchive* FileALArchive::Create(const std::string& path, std::unique_ptr<FileInterface> fileInterface)
{
    FileALArchive* archive = new FileALArchive(std::move(fileInterface));
    if (!archive->m_archive.Open(path, true)) {
        delete archive;
        return nullptr;
    }
    return archive;
}

FileALArchive::~FileALArchive()
{
    m_archive.Close();
}

// Mode 0 reads and mode 1 writes. The new file object takes over the handle and destroys it in
// Close.
IFile* FileALArchive::OpenMember(const std::string& path, int mode)
{
    ArchiveFileHandle* handle = m_archive.OpenFile(path, mode);
    return handle ? new FileALArchiveFile(handle) : nullptr;
}

IFile* FileALArchive::OpenRead(const std::string& path)
{
    return OpenMember(path, 0);
}

IFile* FileALArchive::OpenReadWrite(const std::string& path)
{
    return OpenMember(path, 1);
}

IFile* FileALArchive::OpenWrite(const std::string& path)
{
    return OpenMember(path, 1);
}

bool FileALArchive::Exists(const std::string& path)
{
    return m_archive.FileExists(path);
}

// Nothing to do: storing a member creates the missing directories of its path. Until then the
// directory does not exist in the archive.
bool FileALArchive::CreateDirectory(const std::string& path)
{
    (void)path;
    return true;
}

bool FileALArchive::Move(const std::string& from, const std::string& to)
{
    (void)from;
    (void)to;
    return false;
}

bool FileALArchive::Delete(const std::string& path)
{
    return m_archive.DeleteFile(path);
}

// Steps to the first match with FindNext, so both fill the fields in the same way. The caller ends
// the search with FindClose.
ISearchHandle* FileALArchive::FindFirst(const std::string& pattern)
{
    FileALArchiveSearch* search = new FileALArchiveSearch(&m_archive);
    search->list.Begin(pattern);
    if (!FindNext(search)) {
        delete search;
        return nullptr;
    }
    return search;
}

// The handle must come from this file system's FindFirst, as the cast is not checked; null answers
// false. Entries are always reported as files.
bool FileALArchive::FindNext(ISearchHandle* search)
{
    FileALArchiveSearch* archiveSearch = static_cast<FileALArchiveSearch*>(search);
    if (!archiveSearch || !archiveSearch->list.Next(archiveSearch->name))
        return false;
    archiveSearch->isDirectory = false;
    return true;
}

bool FileALArchive::FindClose(ISearchHandle* search)
{
    delete search;
    return true;
}

bool FileALArchive::SetLength(IFile* file, int64_t length)
{
    (void)file;
    (void)length;
    return true;
}

bool FileALArchive::IsNativeFileSystem()
{
    return false;
}

ArchiveFileSystem* FileALArchive::GetArchive()
{
    return &m_archive;
}

int32_t FileALArchiveFile::Read(void* buffer, int32_t length)
{
    return m_handle->Read(buffer, length);
}

int32_t FileALArchiveFile::Write(const void* buffer, int32_t length)
{
    m_handle->Write(buffer, length);
    return length;
}

// Destroys the engine's handle along with this object, so no member may be touched after it.
void FileALArchiveFile::Close()
{
    delete this;
}

bool FileALArchiveFile::Eof()
{
    return m_handle->Eof();
}

int32_t FileALArchiveFile::Tell()
{
    return m_handle->Tell();
}

// Answers the offset as given and not the new position: Seek(0, 2) gives 0. Tell has the position.
int32_t FileALArchiveFile::Seek(int32_t offset, int32_t origin)
{
    m_handle->Seek(offset, origin);
    return offset;
}

// A negative size from the handle is reported as an empty file.
int32_t FileALArchiveFile::Size()
{
    const int32_t size = m_handle->Size();
    return size < 0 ? 0 : size;
}

bool FileALArchiveFile::Flush()
{
    return true;
}

DateTime FileALArchiveFile::GetModificationTime()
{
    return DateTime::Now();
}

}  // namespace CKest
