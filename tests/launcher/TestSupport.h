// The boot log of the launcher's GoogleTest programs, which records its lines. Used on the
// test's main thread only.
#pragma once

#include "bootstrap/BootLog.h"
#include "framework/core/LogFile.h"

#include <cstdint>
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
