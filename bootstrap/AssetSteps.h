// The launcher's calls into the asset engine (asset manager, asset-server client, archives and
// game modules), gathered in one place. The asset-server client's bases and id are real; steps
// that need downloads are not in this build: they write a trace line and fail. Main thread,
// except that a fatal error on the UI thread may delete the asset manager.
#pragma once

#include <string>

namespace CKest {
class BootLog;
}

// Creates the process-wide asset manager on the folder "cache", gives it the log and installs
// the launcher's fatal message for a lost asset.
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
// Takes the store mutex and opens the archives; false when the mutex cannot be had. A failed
// archive shows in the archive layer's last error.
bool OpenArchives();
// Enables an optional game module and saves the preferences.
void EnableGameModule(const std::string& name);
// The asset server's lists of known hashes; false when they could not be loaded.
bool LoadHashCaches();
void RemoveObsoleteFiles();
