// The plain host-file implementation: every call goes to the process-wide FileALDirect, except
// the attribute probe and the exclusive creation, which the plain file system does not offer.
#include "framework/fileal/ArchiveHostFile.h"

#include "framework/core/ScopedHandle.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

namespace CKest {

// Passes file operations on to g_fileSystem or to the IFile it returned, and calls Windows
// directly to test for a file or create one. Opening yields null when there is no g_fileSystem.
// Seek and Size convert between the interface's 64-bit values and the 32-bit ones of IFile,
// keeping the bits as an unsigned number.
FileInterface::~FileInterface() = default;

IFile* WinFileInterface::OpenRead(const std::string& path)
{
    return g_fileSystem ? g_fileSystem->OpenRead(path) : nullptr;
}

IFile* WinFileInterface::OpenReadWrite(const std::string& path)
{
    return g_fileSystem ? g_fileSystem->OpenReadWrite(path) : nullptr;
}

void WinFileInterface::Close(IFile* file)
{
    file->Close();
}

int32_t WinFileInterface::Read(void* buffer, int32_t length, IFile* file)
{
    return file->Read(buffer, length);
}

int32_t WinFileInterface::Write(const void* buffer, int32_t length, IFile* file)
{
    return file->Write(buffer, length);
}

void WinFileInterface::Seek(IFile* file, int64_t position)
{
    // The low 32 bits are passed on unchanged, so position 3000000000 travels as -1294967296.
    // Higher bits would be dropped, hence the 4 GiB limit.
    file->Seek(static_cast<int32_t>(static_cast<uint32_t>(position)), 0);
}

int32_t WinFileInterface::Tell(IFile* file)
{
    return file->Tell();
}

int64_t WinFileInterface::Size(IFile* file)
{
    // Going through uint32_t keeps a file of 2 GiB or more from widening to a negative size.
    return static_cast<int64_t>(static_cast<uint32_t>(file->Size()));
}

void WinFileInterface::SetLength(IFile* file, int64_t length)
{
    if (g_fileSystem)
        g_fileSystem->SetLength(file, length);
}

bool WinFileInterface::Exists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WinFileInterface::CreateNew(const std::string& path, const void* bytes, int32_t length)
{
    // CREATE_NEW makes the existence test and the creation one step, so a file made by another
    // process in between is never overwritten. Share mode 0 keeps others out until the bytes are
    // written.
    ScopedHandle handle(CreateFileHandle(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid())
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(handle.Get(), bytes, static_cast<DWORD>(length), &written, nullptr);
    // The handle was opened without delete sharing, so it must be closed before DeleteFileW can
    // remove the file.
    handle.Reset();
    if (ok && written == static_cast<DWORD>(length))
        return true;
    // Reached only when this call created the file, so an existing archive is never deleted here.
    DeleteFileW(Utf8ToWide(path).c_str());
    return false;
}

}  // namespace CKest
