// The launcher's calls into the asset engine. The asset-server client's bases and server id
// go to g_assetInternet; the asset manager's steps are placeholders until it is linked in.
#include "bootstrap/AssetSteps.h"

#include "bootstrap/BootLog.h"
#include "framework/assets/AssetInternet.h"

namespace {

void NoAssetEngine(const char* function)
{
    BootTrace("%s - no asset engine in this build", function);
}

}  // namespace

void CreateAssetManager(CKest::BootLog*)
{
    NoAssetEngine("CreateAssetManager");
}

void DeleteAssetManager()
{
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
    NoAssetEngine("DownloadSystemFile");
    return false;
}

void OpenArchives()
{
    NoAssetEngine("OpenArchives");
}

int ProbeInstallState()
{
    return 0;
}

void EnableGameModule(const std::string&)
{
    NoAssetEngine("EnableGameModule");
}

bool LoadHashCaches()
{
    NoAssetEngine("LoadHashCaches");
    return true;
}

void RemoveObsoleteFiles()
{
    NoAssetEngine("RemoveObsoleteFiles");
}
