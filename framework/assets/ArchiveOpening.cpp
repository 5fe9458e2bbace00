// Opening and closing the archives: the groups the game modules need, one archive file per
// group (created when missing), its hash store pruned of members it no longer holds.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/ArchiveVersion.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/GameModules.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/fileal/ArchiveErrors.h"

#include <list>

namespace CKest {

namespace {

const char kStoreMember[] = "store.hash";
// The store's journal beside the archive: "cache/common.journal".
const char kJournalSuffix[] = ".journal";

// The module an archive file stands for: its name up to the first '.', unless that is the
// first character.
std::string ModuleOfArchiveFile(const std::string& entry)
{
    // For example "common.arc" gives "common" and "a.b.arc" gives "a", while ".arc" and a name
    // without a dot come back unchanged.
    size_t dot = entry.find('.');
    return dot == std::string::npos || dot == 0 ? entry : entry.substr(0, dot);
}

}  // namespace

// Reopens the whole set, so earlier ArchiveInfo pointers are invalid afterwards. When the module
// table yields no groups, the archive files on disk decide: "common.arc" enables the module
// "common", and the groups are collected a second time.
void ArchiveAssetManager::OpenArchives()
{
    CloseAllArchives();
    GameModuleTable& modules = GameModuleTable::Instance();
    std::set<std::string> groups;
    modules.CollectGroups(groups);
    if (groups.empty()) {
        FileALDirect& direct = DirectFileSystem();
        if (ISearchHandle* search = direct.FindFirst(baseDirectory + "*" + ".arc")) {
            do {
                // This is the old archive that ProbeInstallState looks for; it stands for no
                // module.
                if (search->name != "data.arc") {
                    std::string module = ModuleOfArchiveFile(search->name);
                    if (!modules.IsModuleEnabled(module)) {
                        modules.EnableModule(module);
                    }
                }
            } while (direct.FindNext(search));
            direct.FindClose(search);
        }
        modules.CollectGroups(groups);
    }
    for (const std::string& group : groups) {
        // The answer may be ignored, because a failed open leaves an entry with a null archive.
        // RequestUpdateSize and RunArchiveUpdaters later turn such an entry into a fetch of the
        // whole archive.
        OpenArchive(group + ".arc", group);
    }
}

bool ArchiveAssetManager::OpenArchive(const std::string& fileName, const std::string& archiveName)
{
    // An archive open twice would refuse the second open: the entry it replaces goes first.
    CloseArchive(archiveName);
    std::string path = baseDirectory + fileName;
    ArchiveEntry entry;
    entry.fileName = fileName;
    bool present = false;
    {
        ScopedFile probe(DirectFileSystem().OpenRead(path));
        present = !probe.IsEmpty();
    }
    if (present || GetClientEnvironment().liteAssets) {
        entry.archive.reset(FileALArchive::Create(path));
        if (entry.archive && GetFileSystemError().IsFailure()) {
            entry.archive.reset();
        }
        if (entry.archive) {
            entry.storeHashes.reset(
                new HashCache(kStoreMember, entry.archive.get(), baseDirectory + archiveName + kJournalSuffix));
            entry.version = ReadArchiveVersion(*entry.archive);
        }
    }
    ArchiveInfo info = InfoOf(entry);
    {
        ScopedLock lock(archiveLock);
        archives.erase(archiveName);
        archives.emplace(archiveName, std::move(entry));
    }
    PruneHashCache(info);
    return info.archive != nullptr;
}

bool ArchiveAssetManager::CreateArchive(const std::string& fileName, const std::string& archiveName,
                                        const std::string& version)
{
    std::unique_ptr<FileALArchive> archive(FileALArchive::Create(baseDirectory + fileName));
    if (archive && !version.empty()) {
        WriteArchiveVersion(*archive, version);
    }
    // The first object must let go of the file before OpenArchive opens it again; OpenArchive then
    // reads back the version just written.
    archive.reset();
    return OpenArchive(fileName, archiveName);
}

void ArchiveAssetManager::CloseAllArchives()
{
    archives.clear();
}

bool ArchiveAssetManager::CloseArchive(const std::string& archiveName)
{
    // Erasing the entry destroys the archive and its hash store, so ArchiveInfo copies of it must
    // no longer be used. An unknown name is no error.
    ScopedLock lock(archiveLock);
    archives.erase(archiveName);
    return true;
}

void ArchiveAssetManager::PruneHashCache(const ArchiveInfo& info)
{
    if (info.archive == nullptr || info.archive->GetArchive() == nullptr || info.storeHashes == nullptr) {
        return;
    }
    // The names are listed first and removed afterwards, so that the store is not changed while it
    // is being walked. What stays are digests of members that the archive still holds.
    std::list<std::string> names;
    info.storeHashes->ListNames(names);
    ArchiveFileSystem* container = info.archive->GetArchive();
    for (const std::string& name : names) {
        if (!container->FileExists(name)) {
            info.storeHashes->Remove(name);
        }
    }
}

}  // namespace CKest

// The order of the tests decides the answer: an old "data.arc" gives 2 even when "common" is open,
// and "manifest.xml" counts only when "common" is not. Each probed file is closed again as soon as
// its test is done.
int32_t ProbeInstallState()
{
    if (g_assetManager == nullptr) {
        return 0;
    }
    std::string base = g_assetManager->GetBaseDirectory();
    CKest::FileALDirect& direct = DirectFileSystem();
    if (ScopedFile(direct.OpenRead(base + "/data.arc")).Get() != nullptr) {
        return 2;
    }
    if (g_assetManager->HasArchive("common")) {
        return 0;
    }
    if (ScopedFile(direct.OpenRead(base + "/manifest.xml")).Get() != nullptr) {
        return 1;
    }
    return 0;
}
