// The download slots of the asset manager. Downloading is not in this build: a file that is
// already current answers true as the slots' first steps would, anything else fails with a
// log line.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetInternet.h"

namespace CKest {

int32_t ArchiveAssetManager::RequestUpdateSize(int64_t*)
{
    LogError("ArchiveAssetManager::RequestUpdateSize - update sizes are not in this build");
    return -1;
}

bool ArchiveAssetManager::DownloadArchiveFile(const std::string& fileName, const std::string& archiveName)
{
    if (!checkEnabled) {
        return true;
    }
    if (!g_assetInternet.Initialise()) {
        return false;
    }
    if (IsArchiveFileUpToDate(fileName, archiveName)) {
        return true;
    }
    LogError("ArchiveAssetManager::DownloadArchiveFile - '" + fileName + "' in '" + archiveName +
             "' is stale and downloads are not in this build");
    return false;
}

bool ArchiveAssetManager::DownloadSystemFile(const std::string& fileName)
{
    if (!checkEnabled) {
        return true;
    }
    if (!g_assetInternet.Initialise()) {
        return false;
    }
    if (IsSystemFileUpToDate(fileName)) {
        return true;
    }
    LogError("ArchiveAssetManager::DownloadSystemFile - '" + fileName +
             "' is stale and downloads are not in this build");
    return false;
}

}  // namespace CKest
