// The launcher's calls into the asset engine (asset manager, asset-server client, archives and
// game modules), gathered in one place. The asset-server client's bases and id are real; the
// asset manager's calls still write a trace line and report that nothing was done. Main
// thread, except that a fatal error on the UI thread may delete the asset manager.
#pragma once

#include <string>

namespace CKest {
class BootLog;
}

// Creates the process-wide asset manager on the folder "cache" and gives it the log.
void CreateAssetManager(CKest::BootLog* log);
// Deletes the asset manager when it exists (closing its archives and its store mutex).
void DeleteAssetManager();
// The asset-server client's base paths.
void SetAssetBase(const std::string& path);
void SetSystemBase(const std::string& path);
// The id text the asset server announced; empty when none came.
std::wstring GetAssetServerId();
// Downloads one loose program file; false when it was not downloaded.
bool DownloadSystemFile(const std::string& name);
// Opens the archives; a failure shows in the archive layer's last error.
void OpenArchives();
// Non-zero when an earlier installation left its archives.
int ProbeInstallState();
void EnableGameModule(const std::string& name);
// The asset server's lists of known hashes; false when they could not be loaded.
bool LoadHashCaches();
void RemoveObsoleteFiles();
