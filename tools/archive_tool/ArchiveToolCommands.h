// The archive tool's commands over one archive opened through the archive file system; used
// by the tool's main thread only.
#pragma once

#include "framework/fileal/FileALArchive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Exit codes of the tool.
const int kToolSuccess = 0;
const int kToolFailure = 1;
const int kToolUsage = 2;
const int kToolCrash = 3;

class ArchiveToolSession {
public:
    // crashAfterWrites < 0: no simulated crash.
    ArchiveToolSession(const std::string& archivePath, int64_t crashAfterWrites);
    ~ArchiveToolSession();
    ArchiveToolSession(const ArchiveToolSession&) = delete;
    ArchiveToolSession& operator=(const ArchiveToolSession&) = delete;

    // One command with its arguments; a tool exit code. "script" runs a file of commands.
    int Run(const std::vector<std::string>& command);
    int64_t Writes() const { return m_writes; }

private:
    int RunScript(const std::string& hostPath);
    bool EnsureOpen();
    int Fail(const std::string& text);
    int Store(const std::string& member, const std::string& hostPath);
    int Extract(const std::string& member, const std::string& hostPath);
    int List();

    std::string m_archivePath;
    int64_t m_crashAfterWrites;
    int64_t m_writes = 0;
    CKest::FileALArchive* m_archive = nullptr;
};

// Splits a script line at blanks; empty for a blank line or a comment ('#').
std::vector<std::string> SplitCommandLine(const std::string& line);
