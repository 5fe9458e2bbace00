// The version resource of one file, read for the crash report's module list. The block is
// owned and freed by Free or on destruction; the path is read by the constructor only. Used
// by the reporting thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

class ModuleVersionInfo {
public:
    explicit ModuleVersionInfo(const wchar_t* path);
    ModuleVersionInfo(const ModuleVersionInfo&) = delete;
    ModuleVersionInfo& operator=(const ModuleVersionInfo&) = delete;

    // Copy at most capacity - 1 characters; empty when absent.
    void GetCompanyName(wchar_t* text, size_t capacity) const;
    void GetProductName(wchar_t* text, size_t capacity) const;
    void GetFileDescription(wchar_t* text, size_t capacity) const;
    // Major, minor, build, revision; zeros without a version resource.
    void GetFileVersion(uint16_t parts[4]) const;
    void GetProductVersion(uint16_t parts[4]) const;
    // The value of "\StringFileInfo\<language><code page>\<key>" for the first translation, or null.
    const wchar_t* QueryString(const wchar_t* key) const;
    void Free();

private:
    static void CopyText(const wchar_t* value, wchar_t* text, size_t capacity);

    std::unique_ptr<uint8_t[]> m_block;
    uint16_t m_fileVersion[4] = {};
    uint16_t m_productVersion[4] = {};
};
