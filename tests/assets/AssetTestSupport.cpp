// The asset tests' scratch install and manager.
#include "tests/assets/AssetTestSupport.h"

#include "framework/assets/GameModules.h"
#include "framework/assets/InstalledLanguages.h"
#include "framework/core/PreferenceStore.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/WholeFile.h"

#include <windows.h>

// Gives a test its own install folder, makes it the current directory and puts a manager on its
// relative "cache" path. Construction enters the folder and resets the globals; MakeManager must
// follow before the member helpers are used, because they go through the manager. Destruction runs
// in the opposite order, so the manager is gone before the folder is left.
const std::set<std::string> kDefaultNeededGroups = {
    "avatar",        "blackjack3d",       "che3d",            "common",
    "common_casino", "csp3d",             "english_blackjack", "english_minigame",
    "english_poker", "english_roulette",  "euroroulette",     "poker"};

void ResetAssetGlobals()
{
    g_preferences.Reset();
    // Marks the emptied preferences as already loaded.
    g_preferencesLoaded = true;
    GameModuleTable::ResetForTests();
    InstalledLanguages::ResetForTests();
}

AssetScratch::AssetScratch() : folder("zor-assets")
{
    if (g_fileSystem == nullptr) {
        CreateFileALDirect();
    }
    scope.reset(new CurrentDirectoryScope(folder.Path()));
    ResetAssetGlobals();
}

AssetScratch::~AssetScratch()
{
    DropManager();
    ResetAssetGlobals();
    // The current directory has to move away before the folder member is destroyed, since Windows
    // does not remove a directory that is in use as one.
    scope.reset();
}

CKest::ArchiveAssetManager& AssetScratch::MakeManager()
{
    // The old manager goes first, so two of them do not hold the same cache at once.
    DropManager();
    manager.reset(new CKest::ArchiveAssetManager("cache"));
    g_assetManager = manager.get();
    return *manager;
}

void AssetScratch::DropManager()
{
    // The global is cleared before the delete so that it does not point at a dead manager.
    g_assetManager = nullptr;
    manager.reset();
}

bool AssetScratch::WriteMember(const std::string& archive, const std::string& member,
                               const std::string& bytes)
{
    ArchiveInfo info = manager->GetArchiveInfo(archive);
    if (info.archive == nullptr) {
        return false;
    }
    ScopedFile file(info.archive->OpenWrite(member));
    if (file.IsEmpty()) {
        return false;
    }
    int32_t length = static_cast<int32_t>(bytes.size());
    // A short write counts as failure; empty contents succeed when Write returns 0.
    return file.Get()->Write(bytes.data(), length) == length;
}

bool AssetScratch::MemberExists(const std::string& archive, const std::string& member)
{
    ArchiveInfo info = manager->GetArchiveInfo(archive);
    return info.archive != nullptr && info.archive->Exists(member);
}

void AssetScratch::ClearCache()
{
    std::wstring cache = folder.WideFile(L"cache");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((cache + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Skipping directories also skips the "." and ".." entries.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileW((cache + L"\\" + found.cFileName).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    DeleteFileW(folder.WideFile(L"preferences.xml").c_str());
}
