// Helpers of the launcher's GoogleTest programs: a boot log that records its lines, a scratch
// folder, and the process-wide file system. Used on the test's main thread only.
#pragma once

#include "bootstrap/BootLog.h"
#include "framework/core/LogFile.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Keeps every line in memory as (level, text).
class RecordingLog : public CKest::BootLog {
public:
    void LogTrace(const std::string& text) override { lines.emplace_back(0u, text); }
    void LogInfo(const std::string& text) override { lines.emplace_back(100u, text); }
    void LogWarning(const std::string& text) override { lines.emplace_back(200u, text); }
    void LogError(const std::string& text) override { lines.emplace_back(1000u, text); }
    LogFile* GetLogFile() override { return &logFile; }

    // The number of lines with exactly this text.
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& line : lines) {
            count += line.second == text ? 1 : 0;
        }
        return count;
    }

    // The number of lines that contain the text.
    size_t CountContaining(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& line : lines) {
            count += line.second.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::vector<std::pair<uint32_t, std::string>> lines;
    LogFile logFile;
};

// A new empty folder under the temporary folder, removed with its files when it goes. Its
// path has '/' separators, as the file layer gives the working directory.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file of the folder with exactly these bytes.
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // The bytes of a file of the folder; empty when it cannot be read.
    std::string ReadFile(const std::string& name) const;

private:
    std::string m_path;
};

// Makes the folder current for the scope and restores the earlier current directory.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& path);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    std::wstring m_previous;
};

// The current directory with '/' separators.
std::string CurrentDirectory();
