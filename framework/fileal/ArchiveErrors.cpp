// The archive layer's result codes and the process-wide FileSystemLastError with its lock.
#include "framework/fileal/ArchiveErrors.h"

#include "framework/core/Mutex.h"

// Keeps one error value that archive operations set on failure and that OpenFile checks before it
// does anything. The accessors reach it through one store and take its lock for each access, so a
// later failure replaces an earlier one, while a success passed to the setter changes nothing.
const ErrorCode OkFileSystem("No Error", false);
const ErrorCode ErrFileSystemCorrupt("File system is corrupt", true);
const ErrorCode ErrFailedToOpenFile("Failed to open file", true);
const ErrorCode ErrFailedToReadFile("Failed to read file", true);
const ErrorCode ErrFailedToWriteToFile("Failed to write to file", true);
const ErrorCode ErrFailedToMoveFile("Failed to move file", true);
const ErrorCode ErrFileSystemNotOpen("File system is not open", true);
const ErrorCode ErrOpeningDirectoryAsFile("Opening directory as file", true);
const ErrorCode ErrFailedToAddFile("Failed to add file", true);
const ErrorCode ErrFailedMemoryAllocation("Failed memory allocation", true);

namespace {

struct LastErrorStore {
    Mutex lock;
    ErrorCode value = ResultSuccess;
};

LastErrorStore& FileSystemLastError()
{
    // Built on first use, so a call made during static initialization elsewhere still finds a
    // constructed lock and value.
    static LastErrorStore store;
    return store;
}

}  // namespace

ErrorCode GetFileSystemError()
{
    ScopedLock guard(FileSystemLastError().lock);
    // The result is copied before guard is released, so a concurrent set cannot alter it halfway.
    return FileSystemLastError().value;
}

void SetFileSystemError(const ErrorCode& error)
{
    if (error.IsSuccess())
        return;
    ScopedLock guard(FileSystemLastError().lock);
    FileSystemLastError().value = error;
}

bool FileSystemHasFailed()
{
    ScopedLock guard(FileSystemLastError().lock);
    return FileSystemLastError().value.IsFailure();
}

void ClearFileSystemErrorForTesting()
{
    ScopedLock guard(FileSystemLastError().lock);
    FileSystemLastError().value = ResultSuccess;
}
