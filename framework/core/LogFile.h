// The local log writer: one prefixed line per event ("[level] [thread] time category - text"),
// filtered by a minimum level, "\n" written as "\r\n", flushed after every line. The launcher
// owns the one object; any thread may write through it: each line is put together first and
// written whole under the object's lock, so lines of two threads never mix. Open, SetMinLevel
// and destruction happen on the main thread while nothing else logs.
#pragma once

#include "framework/core/Mutex.h"
#include "framework/fileal/FileAL.h"

#include <cstdarg>
#include <cstdint>
#include <string>

class LogFile
{
public:
    static constexpr uint32_t kLevelTrace = 0;
    static constexpr uint32_t kLevelInformation = 100;
    static constexpr uint32_t kLevelWarning = 200;
    static constexpr uint32_t kLevelError = 1000;
    // Formatted messages are cut to one less than this.
    static constexpr size_t kMessageBufferSize = 4096;

    LogFile();
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens working directory + "/" + name through the process-wide plain-directory file
    // system: appending (created when missing) or truncating. Closes a file already open.
    bool Open(const std::string& name, bool append);
    bool IsOpen() const { return !m_file.IsEmpty(); }
    const std::string& GetName() const { return m_name; }

    // Returns the previous minimum level.
    uint32_t SetMinLevel(uint32_t level);
    uint32_t GetMinLevel() const { return m_minLevel; }

    // Writes text unchanged as the message of one line.
    void Log(uint32_t level, const std::string& category, const std::string& text);
    // Formats the message (cut to 4095 bytes) and writes one line.
    void Logf(uint32_t level, const std::string& category, const char* format, ...)
        __attribute__((format(__MINGW_PRINTF_FORMAT, 4, 5)));
    void LogV(uint32_t level, const std::string& category, const char* format, va_list args);

private:
    // Appends the prefix and the indent TABs to line.
    void WriteHeader(uint32_t level, const std::string& category, std::string& line) const;
    // Writes one whole line ("\n" becomes "\r\n") and flushes it.
    void Write(const std::string& text);

    ScopedFile m_file;
    uint32_t m_minLevel;
    int32_t m_indent;
    std::string m_name;
    Mutex m_writeLock;
};
