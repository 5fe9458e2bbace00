// The user's desktop and the Start-menu Programs folder through the shell: the known-folder
// function from Windows Vista on, the older special-folder calls before. Stateless; the
// launcher calls it on the main thread. Paths come back as UTF-8 with Windows' separators.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

// The current user's desktop folder. False (path untouched) when the shell cannot say.
bool GetDesktopFolder(std::string& path);
// The Programs menu: of all users from Windows 6.0 on, of the current user before.
bool GetProgramsFolder(std::string& path);
// A known folder through SHGetKnownFolderPath, looked up in an already loaded shell32.dll.
bool GetKnownFolder(REFKNOWNFOLDERID folder, std::string& path);
// A special folder through its item identifier list.
bool GetSpecialFolder(int csidl, std::string& path);
