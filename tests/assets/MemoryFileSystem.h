// An in-memory file system for hash-store tests: files are byte strings, every write is
// counted, and writes can be made to stop short after a byte budget. One test thread at a
// time opens files; files themselves may be used under the store's lock from any thread.
#pragma once

#include "framework/fileal/FileAL.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class MemoryFileSystem : public CKest::IFileAL {
public:
    CKest::IFile* OpenRead(const std::string& path) override;
    CKest::IFile* OpenReadWrite(const std::string& path) override;
    CKest::IFile* OpenWrite(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool CreateDirectory(const std::string&) override { return false; }
    bool Move(const std::string&, const std::string&) override { return false; }
    bool Delete(const std::string& path) override;
    CKest::ISearchHandle* FindFirst(const std::string&) override { return nullptr; }
    bool FindNext(CKest::ISearchHandle*) override { return false; }
    bool FindClose(CKest::ISearchHandle*) override { return false; }
    bool SetLength(CKest::IFile*, int64_t) override { return false; }
    bool IsNativeFileSystem() override { return false; }
    ArchiveFileSystem* GetArchive() override { return nullptr; }

    std::string Contents(const std::string& path);
    void Put(const std::string& path, const std::string& bytes);

    // Bytes that later writes may still write in all; negative: no limit.
    std::atomic<int64_t> writeBudget{-1};
    std::atomic<int> opensForWrite{0};
    std::atomic<bool> refuseOpenWrite{false};

private:
    friend class MemoryFile;
    std::mutex m_lock;
    std::map<std::string, std::string> m_files;
};
