// The crash report's buffer and its writes to the report file.
#include "bootstrap/CrashReportBuffer.h"

#include <cstdarg>
#include <cwchar>

namespace {

constexpr size_t kBufferCharacters = 8192;
constexpr size_t kFlushAbove = 7168;
constexpr size_t kPieceCharacters = 1024;

wchar_t g_reportBuffer[kBufferCharacters];
size_t g_reportCount = 0;

}  // namespace

void FlushReport(HANDLE file)
{
    DWORD written = 0;
    WriteFile(file, g_reportBuffer, static_cast<DWORD>(g_reportCount * sizeof(wchar_t)), &written, nullptr);
    g_reportCount = 0;
}

void PrintReport(HANDLE file, const wchar_t* format, ...)
{
    if (g_reportCount > kFlushAbove) {
        FlushReport(file);
    }
    wchar_t* piece = g_reportBuffer + g_reportCount;
    va_list args;
    va_start(args, format);
    vsnwprintf(piece, kPieceCharacters, format, args);
    va_end(args);
    // A cut piece may come back with a negative or an uncut length: count what was written.
    piece[kPieceCharacters - 1] = L'\0';
    g_reportCount += wcslen(piece);
}
