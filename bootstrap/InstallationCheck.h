// The installation and system checks of the start-up and their helpers: install directory,
// Start-menu shortcuts, free disk space, deletion of matching files, and the request for the Mac
// wrapper's own update. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace CKest {
class BootLog;
}

// Shows a Yes/No box with the text; Yes opens the address. Ends the process with exit code 1.
[[noreturn]] void PromptAndOpenUrl(const std::wstring& text, const std::wstring& address, const std::wstring& caption);
// The registry's InstallDirectory, kept wide: the current code page cannot spell every folder
// name. False when absent.
bool GetInstallDirectory(std::wstring& directory);
// The two links and the home-page shortcut in the Programs folder's "ZOR" folder, made when
// missing; failures are silent.
void CreateShortcuts(const std::wstring& installDirectory);
// Download size plus a tenth plus 64 MiB, as the free-space rule computes it.
uint64_t RequiredDiskBytes(uint64_t downloadBytes);
// False, after a box asking for the missing MB, when the download does not fit on the current
// drive. A size that is negative as a signed count skips the check.
bool CheckDiskSpace(CKest::BootLog* log, uint64_t downloadBytes);
// The MB a box asks for when required bytes exceed available ones; at least 1.
uint32_t DiskShortfallMiB(uint64_t required, uint64_t available);
// Deletes the files (not folders, not names starting with '.') matching the pattern.
void DeleteFilesIn(const std::string& directory, const std::string& pattern);
// Under the Mac wrapper on Mac OS X: points its updater at "<current directory>\cider" and asks
// for its update at exit when one is required and intact. Does nothing on plain Windows.
void RequestMacWrapperUpdate();
