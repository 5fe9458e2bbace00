// Result codes of the archive layer and FileSystemLastError, the one process-wide record of the
// layer's last failure; shared by every archive and thread, guarded by its own lock.
#pragma once

#include "framework/core/ErrorCode.h"

extern const ErrorCode OkFileSystem;
extern const ErrorCode ErrFileSystemCorrupt;
extern const ErrorCode ErrFailedToOpenFile;
extern const ErrorCode ErrFailedToReadFile;
extern const ErrorCode ErrFailedToWriteToFile;
extern const ErrorCode ErrFailedToMoveFile;
extern const ErrorCode ErrFileSystemNotOpen;
extern const ErrorCode ErrOpeningDirectoryAsFile;
extern const ErrorCode ErrFailedToAddFile;
extern const ErrorCode ErrFailedMemoryAllocation;

// A deep copy of the last failure, or success when none was recorded.
ErrorCode GetFileSystemError();
// Replaces the recorded value with a failure; a success is never stored, so a failure stays.
void SetFileSystemError(const ErrorCode& error);
// True once any archive operation has failed; it never turns false again in production.
bool FileSystemHasFailed();
// Back to success. Only tests call this, between cases; the archive layer never does.
void ClearFileSystemErrorForTesting();
