// Test helpers for the XML and preference tests: a scratch folder removed afterwards, whole-file
// reads and writes straight through Win32 (not through the file layer under test), and an
// in-memory IFile that can be told to write short or fail a read. Test thread only.
#pragma once

#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <string>

// A fresh folder under the temporary directory, deleted with its files when it goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // UTF-8 with '/' separators, no trailing '/'.
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);

// A file over a string. Writes append (at most writeLimit bytes in all, when set); reads give
// the contents, but once readFailAt bytes have been read every read answers 0 before the end.
class MemoryFile : public CKest::IFile {
public:
    explicit MemoryFile(const std::string& contents = std::string(), int32_t writeLimit = -1,
                        int32_t readFailAt = -1, bool* closed = nullptr);

    int32_t Read(void* buffer, int32_t length) override;
    int32_t Write(const void* buffer, int32_t length) override;
    void Close() override;
    bool Eof() override;
    int32_t Tell() override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Size() override;
    bool Flush() override;
    DateTime GetModificationTime() override;

    const std::string& Contents() const { return contents; }

private:
    ~MemoryFile() override = default;

    std::string contents;
    int32_t position = 0;
    int32_t writeLimit;
    int32_t readFailAt;
    bool* closed;
};
