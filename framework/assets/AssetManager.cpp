// The base bodies of the asset store's slots: they do nothing and answer as the slot table
// gives, so a partial implementation stays well defined.
#include "framework/assets/AssetManager.h"

CKest::AssetManager* g_assetManager = nullptr;

CKest::AssetManagerProgressCallback* GetAssetProgressCallback()
{
    return g_assetManager != nullptr ? g_assetManager->progressCallback : nullptr;
}

namespace CKest {

AssetManager::~AssetManager() = default;

void AssetManager::CompactArchives()
{
}

bool AssetManager::Initialise(bool, bool)
{
    return true;
}

bool AssetManager::EnsureArchive(const std::string&)
{
    return true;
}

bool AssetManager::RunResumeDownload(ResumeFileDownload&)
{
    return false;
}

bool AssetManager::ResumeDownload(const std::string&)
{
    return false;
}

bool AssetManager::FetchArchive(const std::string&, const std::string&)
{
    return true;
}

bool AssetManager::RunArchiveUpdaters()
{
    return true;
}

int32_t AssetManager::CollectAssetDownloads(DownloadPlan&, int64_t*)
{
    return 0;
}

int32_t AssetManager::CollectSystemDownloads(DownloadPlan&, int64_t*)
{
    return 0;
}

bool AssetManager::DownloadAll(DownloadPlan&)
{
    return true;
}

void AssetManager::RemoveObsoleteFiles(const ManifestGroupList&)
{
}

bool AssetManager::DeleteArchiveFile(const std::string&, const std::string&)
{
    return true;
}

}  // namespace CKest
