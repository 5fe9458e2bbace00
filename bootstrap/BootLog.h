// The launcher's logging front end: every launcher line reaches the one local log file through
// it. The main object owns the instance; g_bootLog lets code without it at hand (cancel check,
// fatal errors, worker threads) write too. Any thread may log; only the main thread creates it.
#pragma once

#include "framework/core/LogFile.h"

#include <string>

namespace CKest {

class BootLog {
public:
    virtual void LogTrace(const std::string& text) = 0;
    virtual void LogInfo(const std::string& text) = 0;
    virtual void LogWarning(const std::string& text) = 0;
    virtual void LogError(const std::string& text) = 0;
    virtual LogFile* GetLogFile() = 0;
};

// Writes each line unchanged with the category "bootstrap". The first instance of the process
// opens "zor_log.log" for appending; a later one keeps an unopened log that writes nothing.
class BootLogEnabled : public BootLog {
public:
    explicit BootLogEnabled(uint32_t minLevel);
    BootLogEnabled(const BootLogEnabled&) = delete;
    BootLogEnabled& operator=(const BootLogEnabled&) = delete;

    void LogTrace(const std::string& text) override;
    void LogInfo(const std::string& text) override;
    void LogWarning(const std::string& text) override;
    void LogError(const std::string& text) override;
    LogFile* GetLogFile() override;

private:
    LogFile m_logFile;
};

}  // namespace CKest

// Non-owning; null before the main object opened the log and after the shutdown freed it.
extern CKest::BootLog* g_bootLog;

// printf-style lines through g_bootLog; nothing happens while it is null.
void BootTrace(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
void BootInfo(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
void BootWarning(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
void BootError(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
