// The asset tool's plain file system for updating runs: counts every write, length change,
// create, move and delete, ends the process after the K-th of them (a crash at that point),
// and fails chosen operations ("move:N" fails the first N moves, "write:N" cuts the N-th write
// to a partial download, a ".resume" file, short). With an operation log it also writes a line
// per write, flush and move ("write PATH", "flush PATH", "move FROM TO"). Any thread.
#pragma once

#include "framework/fileal/FileALDirect.h"

#include "framework/core/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

class CountingFileSystem : public CKest::FileALDirect {
public:
    // crashAfter <= 0: never; failOp as "kind:N" or empty; opLog: a file to create, or empty.
    CountingFileSystem(int64_t crashAfter, const std::string& failOp, const std::string& opLog);
    ~CountingFileSystem() override;
    CountingFileSystem(const CountingFileSystem&) = delete;
    CountingFileSystem& operator=(const CountingFileSystem&) = delete;

    CKest::IFile* OpenFileForward(const std::string& path, int mode) override;
    bool Move(const std::string& from, const std::string& to) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    bool Delete(const std::string& path) override;
    bool SetLength(CKest::IFile* file, int64_t length) override;

    // Called after each counted operation.
    void Count();
    // True when this write is the one to cut short: kind is "write" for a partial download's
    // file, "tmpwrite" for a temporary file, empty for any other.
    bool CutWrite(const std::string& kind);
    // One line of the operation log, when there is one.
    void Note(const char* operation, const std::string& path, const std::string& other = std::string());
    int64_t Operations() const { return m_operations.load(); }

private:
    bool FailMove();

    int64_t m_crashAfter;
    std::string m_failKind;
    int64_t m_failCount = 0;
    std::atomic<int64_t> m_operations{0};
    std::atomic<int64_t> m_moves{0};
    std::atomic<int64_t> m_writes{0};
    FILE* m_opLog = nullptr;
    Mutex m_opLogLock;
};
