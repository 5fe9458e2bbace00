// Choosing, loading and freeing the user-interface library.
#include "bootstrap/UiLibrary.h"

#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileAL.h"

#include <algorithm>
#include <string>

HMODULE g_uiLibrary = nullptr;

namespace {
UiLibraryLoader g_loader = &LoadLibraryW;
}

const char* UiLibraryFileName(bool mac, bool lite)
{
    if (mac) {
        return lite ? "zorui_mac_lite.dll" : "zorui_mac.dll";
    }
    return lite ? "zorui_lite.dll" : "zorui_win.dll";
}

void SetUiLibraryLoader(UiLibraryLoader loader)
{
    g_loader = loader != nullptr ? loader : &LoadLibraryW;
}

bool LoadUiLibrary(bool mac)
{
    // The current directory comes as UTF-8 with '/': it goes back to UTF-16 with backslashes,
    // so a folder name outside the locale's code page still loads.
    std::string path = mac ? std::string() : GetCurrentDirectoryPath() + "/";
    path += UiLibraryFileName(mac, GetClientEnvironment().lite);
    std::replace(path.begin(), path.end(), '/', '\\');
    g_uiLibrary = g_loader(Utf8ToWide(path).c_str());
    return g_uiLibrary != nullptr;
}

bool UnloadUiLibrary()
{
    if (g_uiLibrary != nullptr) {
        FreeLibrary(g_uiLibrary);
    }
    g_uiLibrary = nullptr;
    return true;
}
