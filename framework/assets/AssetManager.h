// The abstract asset store: archives of game data and loose program files, the downloads that
// keep them current, and the queries the launcher and the engine make of them. The launcher
// owns the one instance, reachable through g_assetManager, and writes both public fields; the
// engine reads them. Slots that the base leaves pure belong to the implementation.
#pragma once

#include "framework/assets/AssetManagerProgressCallback.h"

#include <cstdint>
#include <string>

class LogFile;
class ManifestGroupList;
class DownloadPlan;
class ResumeFileDownload;

namespace CKest {

class IFile;

class AssetManager {
public:
    AssetManager() = default;
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    virtual ~AssetManager();
    virtual void CompactArchives();
    virtual bool Initialise(bool lockStore, bool checkEnabled);
    virtual bool HasArchive(const std::string& archiveName) = 0;
    virtual bool ArchiveExists(const std::string& archiveName) = 0;
    virtual bool RemoteAssetExists(const std::string& assetName) = 0;
    virtual bool DeleteArchive(const std::string& archiveName) = 0;
    virtual bool EnsureArchive(const std::string& archiveName);
    // Number of files to fetch; their total size goes to *size when size is non-null.
    virtual int32_t RequestUpdateSize(int64_t* size) = 0;
    virtual bool RunResumeDownload(ResumeFileDownload& download);
    virtual bool ResumeDownload(const std::string& fileName);
    virtual bool FetchArchive(const std::string& fileName, const std::string& archiveName);
    virtual bool RunArchiveUpdaters();
    virtual int32_t CollectAssetDownloads(DownloadPlan& plan, int64_t* size);
    virtual int32_t CollectSystemDownloads(DownloadPlan& plan, int64_t* size);
    virtual bool DownloadAll(DownloadPlan& plan);
    virtual void RemoveObsoleteFiles(const ManifestGroupList& manifest);
    virtual bool DeleteArchiveFile(const std::string& fileName, const std::string& archiveName);
    virtual void SetLog(LogFile* log) = 0;
    // Null when the asset cannot be opened; the caller owns the file.
    virtual IFile* OpenAsset(const std::string& assetName, bool forWrite) = 0;
    virtual IFile* OpenArchiveFile(const std::string& fileName, const std::string& archiveName,
                                   bool forWrite) = 0;
    virtual bool AssetExists(const std::string& assetName) = 0;
    virtual bool IsArchiveFileUpToDate(const std::string& fileName,
                                       const std::string& archiveName) = 0;
    virtual bool DownloadArchiveFile(const std::string& fileName,
                                     const std::string& archiveName) = 0;
    virtual bool IsSystemFileUpToDate(const std::string& fileName) = 0;
    virtual bool DownloadSystemFile(const std::string& fileName) = 0;
    virtual bool LoadHashCaches() = 0;
    virtual std::string GetBaseDirectory() = 0;

    // Not owned; null means a silent callback that never cancels.
    AssetManagerProgressCallback* progressCallback = nullptr;
    // Not owned; null until the launcher has read the manifest.
    ManifestGroupList* manifest = nullptr;
};

}  // namespace CKest

// Written on the main thread only; null before creation and after every delete.
extern CKest::AssetManager* g_assetManager;

// The installed manager's callback, or null when there is no manager.
CKest::AssetManagerProgressCallback* GetAssetProgressCallback();
