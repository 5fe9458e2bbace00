// Placeholders of the launcher's calls into the asset engine, until that engine is linked in.
#include "bootstrap/AssetSteps.h"

#include "bootstrap/BootLog.h"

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

void SetAssetBase(const std::string&)
{
    NoAssetEngine("SetAssetBase");
}

void SetSystemBase(const std::string&)
{
    NoAssetEngine("SetSystemBase");
}

std::wstring GetAssetServerId()
{
    return std::wstring();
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
