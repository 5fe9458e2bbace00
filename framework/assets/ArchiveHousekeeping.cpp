// Removing members the manifest no longer lists or that are stale, and compacting archives
// with much free space. Both hold archiveLock throughout.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetNames.h"
#include "framework/assets/CompactionStep.h"
#include "framework/assets/ManifestGroup.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"

namespace CKest {

namespace {

const char* const kKeptMembers[] = {"internal.xml", "assets-hashes.cache", "manifest.xml", "store.hash",
                                    "version.ver"};

// Compares exactly, so the name must have gone through NormaliseAssetName first.
bool IsKeptMember(const std::string& name)
{
    for (const char* kept : kKeptMembers) {
        if (name == kept) {
            return true;
        }
    }
    return false;
}

// Lets CompactWhenWorthwhile measure and compact an archive through the CompactionTarget
// interface. It holds a reference, so the archive must outlive it.
class ContainerCompaction : public CompactionTarget {
public:
    explicit ContainerCompaction(ArchiveFileSystem& archive) : m_archive(archive) {}
    int64_t FreeSpace() override { return m_archive.FreeSpace(); }
    void Compact() override { m_archive.Compact(true); }

private:
    ArchiveFileSystem& m_archive;
};

}  // namespace

void ArchiveAssetManager::RemoveObsoleteFiles(const ManifestGroupList& groups)
{
    ScopedLock lock(archiveLock);
    // Members are stored, hashed and decided under their digest names ("sys:x" and "@x" are
    // stored as "x"), so the listed names and the members are compared in that form.
    std::map<std::string, std::set<std::string>> listed;
    for (int32_t index = 0; index < groups.Size(); ++index) {
        const ManifestGroup& group = *groups.Get(index);
        std::set<std::string>& names = listed[group.archive];
        for (const std::string& name : group.files) {
            names.insert(GetAssetDigestName(name));
        }
    }
    // Per archive: the members to delete, each with its digest name.
    std::map<std::string, std::map<std::string, std::string>> marked;
    for (auto& entry : archives) {
        FileALArchive* archive = entry.second.archive.get();
        auto names = listed.find(entry.first);
        if (archive == nullptr || names == listed.end()) {
            continue;
        }
        std::set<std::string> members;
        if (ISearchHandle* search = archive->FindFirst("*")) {
            do {
                if (!search->isDirectory) {
                    members.insert(search->name);
                }
            } while (archive->FindNext(search));
            archive->FindClose(search);
        }
        for (const std::string& member : members) {
            const std::string name = GetAssetDigestName(member);
            if (IsKeptMember(name)) {
                continue;
            }
            // A member the server gave no answer for stays: only a known-stale one goes.
            if (names->second.count(name) == 0 ||
                GetArchiveFileState(member, entry.first) == ArchiveFileState::Stale) {
                marked[entry.first][member] = name;
            }
        }
    }
    for (const auto& archiveMembers : marked) {
        ArchiveInfo info = GetArchiveInfo(archiveMembers.first);
        for (const auto& member : archiveMembers.second) {
            info.archive->Delete(member.first);
            if (info.storeHashes != nullptr) {
                info.storeHashes->Remove(member.second);
            }
        }
    }
}

// Each open archive is offered to CompactWhenWorthwhile, which decides whether to act. A failure
// is logged as a warning and the loop goes on to the next archive.
void ArchiveAssetManager::CompactArchives()
{
    ScopedLock lock(archiveLock);
    for (auto& entry : archives) {
        ArchiveFileSystem* container = entry.second.archive ? entry.second.archive->GetArchive() : nullptr;
        if (container == nullptr) {
            continue;
        }
        ContainerCompaction target(*container);
        if (!CompactWhenWorthwhile(target, progressCallback, log)) {
            continue;
        }
        // The file system's error state is read only after a compaction that ran, so that the
        // warning concerns this archive.
        if (FileSystemHasFailed()) {
            LogWarning("ArchiveAssetManager", "Compact archive failed - " + GetFileSystemError().ToString());
        }
    }
}

}  // namespace CKest
