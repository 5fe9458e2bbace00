// The request for the Mac wrapper's own update, through the wrapper's exports in ntdll.dll.
#include "bootstrap/InstallationCheck.h"

#include "framework/core/Strings.h"

#include <windows.h>

#include <cstring>

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void RequestMacWrapperUpdate()
{
    using TextFunction = const char*(__cdecl*)();
    using PathFunction = void(__cdecl*)(const char*);
    using FlagFunction = int(__cdecl*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || Export<FlagFunction>(ntdll, "IsTransgaming") == nullptr) {
        return;
    }
    auto getOs = Export<TextFunction>(ntdll, "TGGetOS");
    if (getOs == nullptr) {
        return;
    }
    const char* os = getOs();
    if (os == nullptr || std::strcmp(os, "MacOSX") != 0) {
        return;
    }
    wchar_t directory[261];
    // On success the length leaves out the terminator, so 260 characters just fit; a larger result
    // is the size needed, and the buffer then holds no path.
    DWORD length = GetCurrentDirectoryW(261, directory);
    if (length == 0 || length > 260) {
        return;
    }
    OutputDebugStringW(directory);
    const std::string updaterDirectory = WideToNarrow(directory) + "\\cider";
    if (auto setDirectory = Export<PathFunction>(ntdll, "TGSetUpdaterDir")) {
        setDirectory(updaterDirectory.c_str());
    }
    auto updateRequired = Export<FlagFunction>(ntdll, "TGIsCiderUpdateRequired");
    auto verify = Export<FlagFunction>(ntdll, "TGVerifyUpdateIntegrity");
    if (updateRequired != nullptr && updateRequired() != 0 && verify != nullptr && verify() != 0) {
        if (auto runAtExit = Export<FlagFunction>(ntdll, "TGRunUpdateAtExit")) {
            runAtExit();
        }
    }
}
