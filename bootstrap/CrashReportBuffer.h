// The crash report's text buffer: formatted pieces collect in 8192 UTF-16 characters and go to
// the report file in blocks. Process-wide; used only by the crashing thread.
#pragma once

#include <windows.h>

// Writes the buffer to the file first when more than 7168 characters are held, then appends the
// formatted text, cut to 1023 characters.
void PrintReport(HANDLE file, const wchar_t* format, ...);
// Writes what the buffer holds to the file and empties it.
void FlushReport(HANDLE file);
