// The Start-menu shortcuts of the installation step. Main thread, COM initialised.
#include "bootstrap/InstallationCheck.h"

#include "framework/core/ErrorCode.h"
#include "framework/core/ShellFolders.h"
#include "framework/core/Shortcuts.h"
#include "framework/core/Strings.h"

#include <windows.h>

void CreateShortcuts(const std::wstring& installDirectory)
{
    std::string programs;
    std::string desktop;
    if (!GetProgramsFolder(programs) || !GetDesktopFolder(desktop)) {
        return;
    }
    const std::wstring folder = Utf8ToWide(programs) + L"\\ZOR";
    // A first install has no "ZOR" folder yet; without it no shortcut could be saved.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = installDirectory + L"\\zor.exe";
    ErrorCode result = ResultSuccess;
    CreateShellLink(result, (folder + L"\\Play ZOR Lite.lnk").c_str(), target.c_str(), L"-lite", L"ZOR Lite");
    CreateShellLink(result, (folder + L"\\Play ZOR (low detail).lnk").c_str(), target.c_str(), L"-minspec",
                    L"ZOR (low detail)");
    CreateUrlShortcut(result, (folder + L"\\ZOR Homepage.url").c_str(), NarrowToWide(ZOR_HOME_PAGE_URL).c_str(),
                      L"ZOR Homepage");
}
