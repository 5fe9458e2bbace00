// The launcher's calls into the asset engine: the archive asset manager on "cache", its
// archives, the game modules and the hash lists; the asset-server client's bases and server id
// go to g_assetInternet. Downloads are not in this build.
#include "bootstrap/AssetSteps.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/FatalError.h"
#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetRetry.h"
#include "framework/assets/GameModules.h"

namespace {

const char kAssetBaseDirectory[] = "cache";

void AssetFatalError(const std::string& text)
{
    FatalErrorText(text);
}

void NotInThisBuild(const char* function)
{
    BootTrace("%s - not in this build", function);
}

}  // namespace

void CreateAssetManager(CKest::BootLog* log)
{
    CKest::ArchiveAssetManager* manager = new CKest::ArchiveAssetManager(kAssetBaseDirectory);
    g_assetManager = manager;
    manager->SetLog(log != nullptr ? log->GetLogFile() : nullptr);
    SetAssetFatalHandler(&AssetFatalError);
}

void DeleteAssetManager()
{
    CKest::AssetManager* manager = g_assetManager;
    g_assetManager = nullptr;
    delete manager;
}

void SetAssetBase(const std::string& path)
{
    g_assetInternet.SetAssetBase(path);
}

void SetSystemBase(const std::string& path)
{
    g_assetInternet.SetSystemBase(path);
}

std::wstring GetAssetServerId()
{
    return g_assetInternet.GetServerId();
}

bool DownloadSystemFile(const std::string&)
{
    NotInThisBuild("DownloadSystemFile");
    return false;
}

bool OpenArchives()
{
    return g_assetManager != nullptr && g_assetManager->Initialise(true, true);
}

void EnableGameModule(const std::string& name)
{
    GameModuleTable::Instance().EnableModule(name);
}

bool LoadHashCaches()
{
    return g_assetManager != nullptr && g_assetManager->LoadHashCaches();
}

void RemoveObsoleteFiles()
{
    NotInThisBuild("RemoveObsoleteFiles");
}
