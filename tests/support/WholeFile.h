// Whole-file reads and writes and existence checks straight through Win32, independent of the
// file layer under test; paths are UTF-16, or UTF-8 with '/' or '\' separators. Any thread.
#pragma once

#include <string>

// Creates or replaces the file with exactly these bytes; false when it cannot.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
bool WriteWholeFile(const std::string& utf8Path, const std::string& bytes);

// Every byte of the file; false when it cannot be opened. Other openers may read and write.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
bool ReadWholeFile(const std::string& utf8Path, std::string& bytes);

// Something, file or folder, is at the path.
bool PathExists(const std::wstring& path);
bool PathExists(const std::string& utf8Path);
// A file, not a folder, is at the path.
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);

// UTF-8 to UTF-16 and back through the system alone.
std::wstring SystemWide(const std::string& utf8);
std::string SystemUtf8(const std::wstring& text);
