// Shell folder look-ups: the Windows version decides between known and special folders.
#include "framework/core/ShellFolders.h"

#include "framework/core/Strings.h"

#include <knownfolders.h>

namespace
{
// Must match the exported function's signature and calling convention, since the address from
// GetProcAddress carries no type.
typedef HRESULT(WINAPI* KnownFolderPathFunction)(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token,
                                                 PWSTR* path);

// Owner of one block from the COM task allocator.
template <class T>
class ScopedTaskMemory
{
public:
    ScopedTaskMemory() = default;
    ~ScopedTaskMemory() { CoTaskMemFree(m_block); }
    ScopedTaskMemory(const ScopedTaskMemory&) = delete;
    ScopedTaskMemory& operator=(const ScopedTaskMemory&) = delete;

    // For one call per object: an earlier block would be overwritten without being freed.
    T** Receive() { return &m_block; }
    T* Get() const { return m_block; }

private:
    T* m_block = nullptr;
};

// True on Windows 6.0 (Vista) and later.
bool HasKnownFolders()
{
    OSVERSIONINFOW version = {};
    // GetVersionExW checks this size to learn which structure it was given, and fails when it is
    // not set.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = GetVersionExW(&version);
#pragma GCC diagnostic pop
    // A failed query counts as an old system. Version 5.1 gives false, 6.1 gives true.
    return known && version.dwMajorVersion >= 6;
}
}

bool GetKnownFolder(REFKNOWNFOLDERID folder, std::string& path)
{
    // This adds no reference to the module, so there is nothing to free afterwards.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell)
        return false;
    // Looked up at run time, because a direct import would keep the program from starting on a
    // Windows without this function.
    auto knownFolderPath = reinterpret_cast<KnownFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    if (!knownFolderPath)
        return false;
    // The block has to be freed even when the call fails, which the owner does on each return
    // path.
    ScopedTaskMemory<wchar_t> widePath;
    if (FAILED(knownFolderPath(folder, 0, nullptr, widePath.Receive())) || !widePath.Get())
        return false;
    path = WideToUtf8(widePath.Get());
    return true;
}

bool GetSpecialFolder(int csidl, std::string& path)
{
    ScopedTaskMemory<ITEMIDLIST> items;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, items.Receive())) || !items.Get())
        return false;
    // SHGetPathFromIDListW takes no buffer length and expects room for MAX_PATH characters.
    wchar_t widePath[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(items.Get(), widePath))
        return false;
    path = WideToUtf8(widePath);
    return true;
}

bool GetDesktopFolder(std::string& path)
{
    // The version alone picks the method; a failed known-folder call is reported and not retried
    // through the older one.
    if (HasKnownFolders())
        return GetKnownFolder(FOLDERID_Desktop, path);
    return GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, path);
}

bool GetProgramsFolder(std::string& path)
{
    if (HasKnownFolders())
        return GetKnownFolder(FOLDERID_CommonPrograms, path);
    return GetSpecialFolder(CSIDL_PROGRAMS, path);
}
