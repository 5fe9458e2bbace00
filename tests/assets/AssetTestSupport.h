// Shared set-up of the asset engine's test programs: a scratch install folder made current,
// fresh preferences and module tables, and an archive asset manager on "cache" installed as
// g_assetManager. One test at a time, on the test's main thread.
#pragma once

#include "framework/assets/ArchiveAssetManager.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <memory>
#include <set>
#include <string>

class AssetScratch {
public:
    AssetScratch();
    ~AssetScratch();

    // A new manager on "cache", installed as g_assetManager (the earlier one is deleted first).
    CKest::ArchiveAssetManager& MakeManager();
    void DropManager();
    CKest::ArchiveAssetManager& Manager() { return *manager; }

    // Replaces a member of an open archive with exactly these bytes.
    bool WriteMember(const std::string& archive, const std::string& member, const std::string& bytes);
    bool MemberExists(const std::string& archive, const std::string& member);
    // Deletes every file in "cache" and the preference file; the manager must be gone.
    void ClearCache();

    ScratchFolder folder;

private:
    std::unique_ptr<CurrentDirectoryScope> scope;
    std::unique_ptr<CKest::ArchiveAssetManager> manager;
};

// Forgets the preferences, the module table and the installed languages of earlier tests.
void ResetAssetGlobals();

// The groups of the module table with no optional module, not lite, hood 1 and no pack archive.
extern const std::set<std::string> kDefaultNeededGroups;
