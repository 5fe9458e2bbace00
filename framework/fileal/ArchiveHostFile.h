// The host-file interface through which an archive engine reaches its .arc file, and its plain
// implementation over the process-wide plain-directory file system. Owned by one engine and
// called under that engine's lock; tests and tools may hand the engine another implementation.
#pragma once

#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <string>

namespace CKest {

class FileInterface {
public:
    virtual ~FileInterface();
    // An existing file shared for reading, or null.
    virtual IFile* OpenRead(const std::string& path) = 0;
    // Reading and writing, not shared, or null.
    virtual IFile* OpenReadWrite(const std::string& path) = 0;
    virtual void Close(IFile* file) = 0;
    virtual int32_t Read(void* buffer, int32_t length, IFile* file) = 0;
    virtual int32_t Write(const void* buffer, int32_t length, IFile* file) = 0;
    // From the start; positions below 4 GiB.
    virtual void Seek(IFile* file, int64_t position) = 0;
    virtual int32_t Tell(IFile* file) = 0;
    virtual int64_t Size(IFile* file) = 0;
    virtual void SetLength(IFile* file, int64_t length) = 0;
    // Whether a file (not a directory) of that path exists, judged from its attributes.
    virtual bool Exists(const std::string& path) = 0;
    // Creates the file only when none exists and writes the bytes into it; false when the file
    // existed or could not be written whole (a file this call made is then removed again).
    virtual bool CreateNew(const std::string& path, const void* bytes, int32_t length) = 0;
};

class WinFileInterface : public FileInterface {
public:
    IFile* OpenRead(const std::string& path) override;
    IFile* OpenReadWrite(const std::string& path) override;
    void Close(IFile* file) override;
    int32_t Read(void* buffer, int32_t length, IFile* file) override;
    int32_t Write(const void* buffer, int32_t length, IFile* file) override;
    void Seek(IFile* file, int64_t position) override;
    int32_t Tell(IFile* file) override;
    int64_t Size(IFile* file) override;
    void SetLength(IFile* file, int64_t length) override;
    bool Exists(const std::string& path) override;
    bool CreateNew(const std::string& path, const void* bytes, int32_t length) override;
};

}  // namespace CKest
