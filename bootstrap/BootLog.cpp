// The launcher's logging front end over the process's one LogFile.
#include "bootstrap/BootLog.h"

#include "framework/core/Strings.h"

#include <windows.h>

#include <cstdarg>

CKest::BootLog* g_bootLog = nullptr;

namespace {

const char kCategory[] = "bootstrap";
const char kLogFileName[] = "zor_log.log";

// Set once the first front end of the process has opened the log.
bool g_logOpened = false;

// The log is opened without sharing: a launcher started by the self-update waits this long for
// its predecessor, which starts it and then ends, to let go of the file.
constexpr int kLogOpenAttempts = 50;
constexpr DWORD kLogOpenPauseMs = 100;

void LogThroughBootLog(uint32_t level, const char* format, va_list args)
{
    if (g_bootLog == nullptr) {
        return;
    }
    std::string text = FormatStringV(format, args);
    switch (level) {
    case LogFile::kLevelTrace:
        g_bootLog->LogTrace(text);
        break;
    case LogFile::kLevelInformation:
        g_bootLog->LogInfo(text);
        break;
    case LogFile::kLevelWarning:
        g_bootLog->LogWarning(text);
        break;
    default:
        g_bootLog->LogError(text);
        break;
    }
}

}  // namespace

namespace CKest {

BootLogEnabled::BootLogEnabled(uint32_t minLevel)
{
    if (!g_logOpened) {
        for (int attempt = 1; !m_logFile.Open(kLogFileName, true) && attempt < kLogOpenAttempts; ++attempt) {
            Sleep(kLogOpenPauseMs);
        }
        m_logFile.SetMinLevel(minLevel);
        g_logOpened = true;
    }
}

void BootLogEnabled::LogTrace(const std::string& text)
{
    m_logFile.Log(LogFile::kLevelTrace, kCategory, text);
}

void BootLogEnabled::LogInfo(const std::string& text)
{
    m_logFile.Log(LogFile::kLevelInformation, kCategory, text);
}

void BootLogEnabled::LogWarning(const std::string& text)
{
    m_logFile.Log(LogFile::kLevelWarning, kCategory, text);
}

void BootLogEnabled::LogError(const std::string& text)
{
    m_logFile.Log(LogFile::kLevelError, kCategory, text);
}

LogFile* BootLogEnabled::GetLogFile()
{
    return &m_logFile;
}

}  // namespace CKest

#define ZOR_BOOT_LOG_FUNCTION(name, level)      \
    void name(const char* format, ...)          \
    {                                           \
        va_list args;                           \
        va_start(args, format);                 \
        LogThroughBootLog(level, format, args); \
        va_end(args);                           \
    }

ZOR_BOOT_LOG_FUNCTION(BootTrace, LogFile::kLevelTrace)
ZOR_BOOT_LOG_FUNCTION(BootInfo, LogFile::kLevelInformation)
ZOR_BOOT_LOG_FUNCTION(BootWarning, LogFile::kLevelWarning)
ZOR_BOOT_LOG_FUNCTION(BootError, LogFile::kLevelError)
