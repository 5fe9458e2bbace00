// The plain-directory file system over Windows files; see FileALDirect.h.
#include "framework/fileal/FileALDirect.h"

#include "framework/core/Strings.h"

namespace {

// The access bits Windows 95, 98 and Me understand.
DWORD ReduceAccessForWin9x(DWORD access)
{
    DWORD reduced = 0;
    // One bit out of either mask is enough, so FILE_READ_DATA alone already becomes GENERIC_READ.
    // Bits not named in this function are dropped.
    if ((access & (GENERIC_READ | FILE_GENERIC_READ)) != 0) {
        reduced |= GENERIC_READ;
    }
    if ((access & (GENERIC_WRITE | FILE_GENERIC_WRITE)) != 0) {
        reduced |= GENERIC_WRITE;
    }
    if ((access & DELETE) != 0) {
        reduced |= DELETE;
    }
    return reduced;
}

// GetVersion sets its top bit on Windows 95, 98 and Me and leaves it clear on the NT line.
bool IsWin9x()
{
    return (GetVersion() & 0x80000000u) != 0;
}

void FillSearchEntry(CKest::ISearchHandle& search, const WIN32_FIND_DATAW& data)
{
    search.name = WideToUtf8(data.cFileName);
    search.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Takes a UTF-8 path. Failure is INVALID_HANDLE_VALUE and not null, so callers must compare with
// that.
HANDLE CreateFileHandle(const std::string& path, DWORD access, DWORD sharing,
                        SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                        HANDLE templateFile)
{
    if (IsWin9x()) {
        access = ReduceAccessForWin9x(access);
    }
    return CreateFileW(Utf8ToWide(path).c_str(), access, sharing, security, disposition, flags,
                       templateFile);
}

// The one shared instance, made on first request. No lock protects it, so creating and destroying
// must not overlap between threads.
CKest::FileALDirect* g_fileSystem = nullptr;

// Later calls answer the same object. Callers do not own it; it lives until DestroyFileALDirect.
CKest::FileALDirect* CreateFileALDirect()
{
    if (g_fileSystem == nullptr) {
        g_fileSystem = new CKest::FileALDirect;
    }
    return g_fileSystem;
}

// Pointers handed out earlier are dead after this. Resetting to null makes a second call harmless
// and lets a later create start afresh.
void DestroyFileALDirect()
{
    delete g_fileSystem;
    g_fileSystem = nullptr;
}

namespace CKest {

FileALDirect::~FileALDirect() = default;

// Readers share the file with other readers only. The two writing modes share nothing, so another
// open of the same file fails until it is closed. An unknown mode answers null without touching
// the disk.
IFile* FileALDirect::OpenFile(const std::string& path, int mode)
{
    DWORD access = 0;
    DWORD sharing = 0;
    DWORD disposition = 0;
    switch (mode) {
    case kOpenRead:
        access = GENERIC_READ;
        sharing = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    case kOpenReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    case kOpenWrite:
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    default:
        return nullptr;
    }
    HANDLE handle = CreateFileHandle(path, access, sharing, nullptr, disposition, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return new FileALDirectFile(handle);
}

IFile* FileALDirect::OpenFileForward(const std::string& path, int mode)
{
    return OpenFile(path, mode);
}

IFile* FileALDirect::OpenRead(const std::string& path)
{
    return OpenFileForward(path, kOpenRead);
}

IFile* FileALDirect::OpenReadWrite(const std::string& path)
{
    return OpenFileForward(path, kOpenReadWrite);
}

IFile* FileALDirect::OpenWrite(const std::string& path)
{
    return OpenFileForward(path, kOpenWrite);
}

// Tests by opening for reading, so a directory answers false, and so does a file that cannot be
// opened at the moment, for example one held open for writing.
bool FileALDirect::Exists(const std::string& path)
{
    IFile* file = OpenFile(path, kOpenRead);
    if (file == nullptr) {
        return false;
    }
    file->Close();
    return true;
}

bool FileALDirect::CreateDirectory(const std::string& path)
{
    return ::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) != FALSE;
}

// Fails when the target already exists; MoveReplacing is the call that overwrites.
bool FileALDirect::Move(const std::string& from, const std::string& to)
{
    return MoveFileW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str()) != FALSE;
}

// Write-through makes the call return only after the move has reached the disk. Copying is not
// allowed as a fallback, so a file cannot be moved to another volume.
bool FileALDirect::MoveReplacing(const std::string& from, const std::string& to)
{
    return MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FileALDirect::Delete(const std::string& path)
{
    return DeleteFileW(Utf8ToWide(path).c_str()) != FALSE;
}

// Windows delivers the first match together with the handle, so the entry is filled here and
// FindNext starts with the second.
ISearchHandle* FileALDirect::FindFirst(const std::string& pattern)
{
    WIN32_FIND_DATAW data;
    HANDLE findHandle = FindFirstFileW(Utf8ToWide(pattern).c_str(), &data);
    if (findHandle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FileALDirectSearchHandle* search = new FileALDirectSearchHandle(findHandle);
    FillSearchEntry(*search, data);
    return search;
}

// A null handle, or one from another file system, fails the cast and answers false.
bool FileALDirect::FindNext(ISearchHandle* search)
{
    FileALDirectSearchHandle* direct = dynamic_cast<FileALDirectSearchHandle*>(search);
    if (direct == nullptr || direct->GetFindHandle() == INVALID_HANDLE_VALUE) {
        return false;
    }
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(direct->GetFindHandle(), &data)) {
        return false;
    }
    FillSearchEntry(*direct, data);
    return true;
}

// The handle is deleted in either case, even when it is not one of this class. Closing before the
// delete is what yields the result; the destructor then finds the search already closed.
bool FileALDirect::FindClose(ISearchHandle* search)
{
    FileALDirectSearchHandle* direct = dynamic_cast<FileALDirectSearchHandle*>(search);
    if (direct == nullptr) {
        delete search;
        return false;
    }
    bool closed = direct->CloseSearch();
    delete direct;
    return closed;
}

bool FileALDirect::SetLength(IFile* file, int64_t length)
{
    FileALDirectFile* direct = dynamic_cast<FileALDirectFile*>(file);
    if (direct == nullptr || direct->GetHandle() == nullptr ||
        direct->GetHandle() == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = length;
    // SetEndOfFile cuts or extends at the current position, so the position has to move first. It
    // stays at the new end afterwards; callers that go on reading must seek.
    if (!SetFilePointerEx(direct->GetHandle(), distance, nullptr, FILE_BEGIN)) {
        return false;
    }
    return SetEndOfFile(direct->GetHandle()) != FALSE;
}

bool FileALDirect::IsNativeFileSystem()
{
    return true;
}

ArchiveFileSystem* FileALDirect::GetArchive()
{
    return nullptr;
}

// 0 stands for the end of the file, a failure or a length that is not positive. The length check
// comes before the cast, which would turn -1 into 4294967295.
int32_t FileALDirectFile::Read(void* buffer, int32_t length)
{
    DWORD done = 0;
    if (length <= 0 || !ReadFile(m_handle.Get(), buffer, static_cast<DWORD>(length), &done, nullptr)) {
        return 0;
    }
    return static_cast<int32_t>(done);
}

// May answer less than length; 0 also covers a failure and a length that is not positive.
int32_t FileALDirectFile::Write(const void* buffer, int32_t length)
{
    DWORD done = 0;
    if (length <= 0 || !WriteFile(m_handle.Get(), buffer, static_cast<DWORD>(length), &done, nullptr)) {
        return 0;
    }
    return static_cast<int32_t>(done);
}

void FileALDirectFile::Close()
{
    m_handle.Reset();
    delete this;
}

// Asks Windows for both values each time, so a change of the file's size is noticed.
bool FileALDirectFile::Eof()
{
    return Tell() >= Size();
}

// Moves by zero bytes, which only reports the position. The low 32 bits are answered, so 3 GiB
// reads as -1073741824; Seek from the start takes that value back to the same place. A failed call
// answers 0.
int32_t FileALDirectFile::Tell()
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    SetFilePointerEx(m_handle.Get(), zero, &position, FILE_CURRENT);
    return static_cast<int32_t>(position.LowPart);
}

int32_t FileALDirectFile::Seek(int32_t offset, int32_t origin)
{
    // From the start the offset is unsigned, reaching up to 4 GiB - 1; relative offsets are
    // signed, so a negative one moves back.
    LARGE_INTEGER distance;
    DWORD method = FILE_BEGIN;
    if (origin == 2) {
        method = FILE_END;
        distance.QuadPart = offset;
    } else if (origin == 1) {
        method = FILE_CURRENT;
        distance.QuadPart = offset;
    } else {
        // The cast keeps the value from being sign-extended: -1 becomes 4294967295 and not one
        // byte before the start. Origins other than 1 and 2 also end up here.
        distance.QuadPart = static_cast<uint32_t>(offset);
    }
    SetFilePointerEx(m_handle.Get(), distance, nullptr, method);
    // The offset as given, not the resulting position, and also when the move failed.
    return offset;
}

// The low 32 bits of the size, in the same form as Tell; 0 when the size cannot be read.
int32_t FileALDirectFile::Size()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle.Get(), &size)) {
        return 0;
    }
    return static_cast<int32_t>(size.LowPart);
}

// Windows flushes only handles with write access, so a file opened for reading answers false.
bool FileALDirectFile::Flush()
{
    return FlushFileBuffers(m_handle.Get()) != FALSE;
}

// Joins the two 32-bit halves of the last write time into one 64-bit value. Time 0 stands for a
// time that could not be read.
DateTime FileALDirectFile::GetModificationTime()
{
    FILETIME written;
    if (!GetFileTime(m_handle.Get(), nullptr, nullptr, &written)) {
        return DateTime::FromFileTime(0);
    }
    return DateTime::FromFileTime((static_cast<uint64_t>(written.dwHighDateTime) << 32) |
                                  written.dwLowDateTime);
}

FileALDirectSearchHandle::~FileALDirectSearchHandle()
{
    CloseSearch();
}

// Answers true only for the call that really closes the search. Clearing the handle keeps the
// destructor from closing it a second time after FindClose.
bool FileALDirectSearchHandle::CloseSearch()
{
    if (m_findHandle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BOOL closed = ::FindClose(m_findHandle);
    m_findHandle = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}

}  // namespace CKest
