// The local log writer: line prefix, level filter, "\r\n" line ends and message cutting.
#include "framework/core/LogFile.h"

#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

#include <cstdio>
#include <ctime>

// Writes prefixed log lines to one file. Open must succeed first; until then the logging methods
// return without output. Log takes finished text, while Logf passes its arguments to LogV for
// formatting. Both ways build the line in a local string that starts with WriteHeader's prefix,
// then hand it to Write, which takes the lock for the file output.
LogFile::LogFile() : m_minLevel(0), m_indent(0)
{
}

LogFile::~LogFile()
{
    m_file.Close();
}

bool LogFile::Open(const std::string& name, bool append)
{
    m_file.Close();
    m_name = name;
    const std::string directory = GetWorkingDirectory();
    if (directory.empty() || !g_fileSystem)
        return false;
    const std::string path = directory + "/" + name;
    if (append)
    {
        // Appending needs the move to the end, which is possible only once a file is attached.
        if (m_file.Attach(g_fileSystem->OpenReadWrite(path)))
            m_file.Get()->Seek(0, 2);
    }
    else
    {
        m_file.Attach(g_fileSystem->OpenWrite(path));
    }
    return IsOpen();
}

uint32_t LogFile::SetMinLevel(uint32_t level)
{
    const uint32_t previous = m_minLevel;
    m_minLevel = level;
    return previous;
}

void LogFile::Log(uint32_t level, const std::string& category, const std::string& text)
{
    if (!IsOpen() || level < m_minLevel)
        return;
    std::string line;
    WriteHeader(level, category, line);
    line += text;
    line += '\n';
    Write(line);
}

void LogFile::Logf(uint32_t level, const std::string& category, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(level, category, format, args);
    va_end(args);
}

void LogFile::LogV(uint32_t level, const std::string& category, const char* format, va_list args)
{
    if (!IsOpen() || level < m_minLevel)
        return;
    std::string line;
    WriteHeader(level, category, line);
    char message[kMessageBufferSize];
    // This terminator and the one after formatting keep the buffer a valid string even if
    // formatting fails or fills it completely.
    message[0] = '\0';
    vsnprintf(message, sizeof(message), format, args);
    message[sizeof(message) - 1] = '\0';
    line += message;
    line += '\n';
    Write(line);
}

void LogFile::WriteHeader(uint32_t level, const std::string& category, std::string& line) const
{
    char timeText[4096];
    timeText[0] = '\0';
    const time_t now = time(nullptr);
    const struct tm* local = localtime(&now);
    // Without a usable local time the line is still written, with an empty time field.
    if (!local || strftime(timeText, sizeof(timeText), "%b %d %H:%M:%S", local) == 0)
        timeText[0] = '\0';
    line += FormatString("[%6d] [0x%08x] %s %s - ", static_cast<int>(level),
                         static_cast<unsigned>(GetCurrentThreadId()), timeText, category.c_str());
    line.append(static_cast<size_t>(m_indent > 0 ? m_indent : 0), '\t');
}

void LogFile::Write(const std::string& text)
{
    std::string lines(text);
    ReplaceAll(lines, "\n", "\r\n");
    // Line ends are converted before the lock is taken; it then covers the write and its flush
    // together.
    ScopedLock lock(m_writeLock);
    // Get() has to yield an open file here, which Log and LogV check before they build the line.
    m_file.Get()->Write(lines.data(), static_cast<int32_t>(lines.size()));
    m_file.Get()->Flush();
}
