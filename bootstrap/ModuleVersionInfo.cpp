// Version resources through the VERSION library.
#include "bootstrap/ModuleVersionInfo.h"

#include <cwchar>
#include <new>

namespace {

// Each 32-bit half holds two numbers, the more significant in its high word: 0x00050001 and
// 0x0A280000 give 5, 1, 2600, 0.
void SplitVersion(DWORD high, DWORD low, uint16_t parts[4])
{
    parts[0] = HIWORD(high);
    parts[1] = LOWORD(high);
    parts[2] = HIWORD(low);
    parts[3] = LOWORD(low);
}

}  // namespace

ModuleVersionInfo::ModuleVersionInfo(const wchar_t* path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    // Without a block the version numbers stay zero and every text comes out empty.
    if (size == 0) {
        return;
    }
    // The crash report lists the module without version rather than fail for want of memory.
    m_block.reset(new (std::nothrow) uint8_t[size]);
    if (m_block == nullptr) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The order matters: the block must be filled before the root query can point fixed into it,
    // and fixed is read only once its size is known to cover the structure.
    if (!GetFileVersionInfoW(path, 0, size, m_block.get()) ||
        !VerQueryValueW(m_block.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        Free();
        return;
    }
    SplitVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS, m_fileVersion);
    SplitVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS, m_productVersion);
}

// Pointers from QueryString die with the block; the version numbers are copies and stay readable.
void ModuleVersionInfo::Free()
{
    m_block.reset();
}

const wchar_t* ModuleVersionInfo::QueryString(const wchar_t* key) const
{
    if (m_block == nullptr) {
        return nullptr;
    }
    WORD* translation = nullptr;
    UINT translationSize = 0;
    // The size is in bytes; one language and code page pair takes four.
    if (!VerQueryValueW(m_block.get(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &translationSize) ||
        translationSize < 2 * sizeof(WORD)) {
        return nullptr;
    }
    wchar_t subBlock[128];
    // Language 0x0409 with code page 0x04b0 and CompanyName gives
    // "\StringFileInfo\040904b0\CompanyName".
    swprintf(subBlock, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], key);
    wchar_t* value = nullptr;
    UINT valueSize = 0;
    if (!VerQueryValueW(m_block.get(), subBlock, reinterpret_cast<void**>(&value), &valueSize) || valueSize == 0) {
        return nullptr;
    }
    // Points into the block, so it is valid only until Free or destruction.
    return value;
}

void ModuleVersionInfo::CopyText(const wchar_t* value, wchar_t* text, size_t capacity)
{
    // With no room even for the terminator, capacity - 1 would wrap to a huge count.
    if (capacity == 0) {
        return;
    }
    text[0] = L'\0';
    if (value != nullptr) {
        wcsncpy(text, value, capacity - 1);
        // wcsncpy adds no terminator when the value fills the space: with capacity 4, "Zorro"
        // becomes "Zor" only through this line.
        text[capacity - 1] = L'\0';
    }
}

void ModuleVersionInfo::GetCompanyName(wchar_t* text, size_t capacity) const
{
    CopyText(QueryString(L"CompanyName"), text, capacity);
}

void ModuleVersionInfo::GetProductName(wchar_t* text, size_t capacity) const
{
    CopyText(QueryString(L"ProductName"), text, capacity);
}

void ModuleVersionInfo::GetFileDescription(wchar_t* text, size_t capacity) const
{
    CopyText(QueryString(L"FileDescription"), text, capacity);
}

// Taken from the fixed numeric part of the resource, so it needs no translation entry.
void ModuleVersionInfo::GetFileVersion(uint16_t parts[4]) const
{
    for (int i = 0; i < 4; ++i) {
        parts[i] = m_fileVersion[i];
    }
}

void ModuleVersionInfo::GetProductVersion(uint16_t parts[4]) const
{
    for (int i = 0; i < 4; ++i) {
        parts[i] = m_productVersion[i];
    }
}
