// The asset store over archive files: one archive per module group in the base directory
// ("cache/"), each with its hash store and version text, plus the loose program files of the
// working directory. The launcher owns the one instance (g_assetManager). Opening, closing and
// re-initialising run on the main thread while no worker uses the manager; the queries, opens
// and decisions may run on up to three download workers at once (archiveLock and
// systemHashLock guard the tables, each archive and hash store guards itself).
#pragma once

#include "framework/assets/AssetManager.h"
#include "framework/assets/Hash16.h"
#include "framework/assets/HashCache.h"
#include "framework/core/Mutex.h"
#include "framework/core/ScopedHandle.h"
#include "framework/fileal/FileALArchive.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

// The name of the store mutex whose existence locks the base directory between processes.
inline constexpr wchar_t kAssetStoreMutexName[] = L"{FA747215-4F9F-4da0-88A5-25CADBCB01C3}";

// A copy of one archive entry; its pointers belong to the manager and stay valid until the
// archive is closed.
struct ArchiveInfo {
    CKest::FileALArchive* archive = nullptr;
    HashCache* storeHashes = nullptr;
    std::string version;
    std::string fileName;
};

// What a decision about an archive member found.
enum class ArchiveFileState {
    Current,
    Stale,
    // The asset server could not be reached or gave no 16-byte answer.
    NoAnswer,
};

namespace CKest {

class ArchiveAssetManager : public AssetManager {
public:
    // Creates each level of baseDirectory (failures ignored); baseDirectory gets a final '/'.
    explicit ArchiveAssetManager(const std::string& baseDirectory);
    ~ArchiveAssetManager() override;

    bool Initialise(bool lockStore, bool checkEnabled) override;
    bool HasArchive(const std::string& archiveName) override;
    bool ArchiveExists(const std::string& archiveName) override;
    bool RemoteAssetExists(const std::string& assetName) override;
    bool DeleteArchive(const std::string& archiveName) override;
    bool EnsureArchive(const std::string& archiveName) override;
    int32_t RequestUpdateSize(int64_t* size) override;
    bool DeleteArchiveFile(const std::string& fileName, const std::string& archiveName) override;
    void SetLog(LogFile* log) override;
    IFile* OpenAsset(const std::string& assetName, bool forWrite) override;
    IFile* OpenArchiveFile(const std::string& fileName, const std::string& archiveName,
                           bool forWrite) override;
    bool AssetExists(const std::string& assetName) override;
    bool IsArchiveFileUpToDate(const std::string& fileName, const std::string& archiveName) override;
    bool DownloadArchiveFile(const std::string& fileName, const std::string& archiveName) override;
    bool IsSystemFileUpToDate(const std::string& fileName) override;
    bool DownloadSystemFile(const std::string& fileName) override;
    bool LoadHashCaches() override;
    std::string GetBaseDirectory() override;

    // Holds the store mutex; false when its name cannot be created at all (nothing is held).
    bool AcquireStoreLock();
    void OpenArchives();
    bool OpenArchive(const std::string& fileName, const std::string& archiveName);
    bool CreateArchive(const std::string& fileName, const std::string& archiveName,
                       const std::string& version);
    void CloseAllArchives();
    bool CloseArchive(const std::string& archiveName);
    ArchiveInfo GetArchiveInfo(const std::string& archiveName);
    void PruneHashCache(const ArchiveInfo& info);

    ArchiveFileState GetArchiveFileState(const std::string& fileName, const std::string& archiveName);
    bool GetSystemFileHash(const std::string& name, Hash16& hash);
    // The known-good digests that LoadHashCaches gathered.
    const std::set<Hash16>& GetKnownHashes() const { return knownHashes; }

protected:
    // One line at level 1000 with the category "AssetManager"; nothing without a log.
    void LogError(const std::string& text);

private:
    struct StoreLock {
        uint32_t lastError = 0;
        ScopedHandle mutex;
    };
    // The archive object is declared first so that the hash store, which saves into it, goes
    // first.
    struct ArchiveEntry {
        std::unique_ptr<FileALArchive> archive;
        std::unique_ptr<HashCache> storeHashes;
        std::string version;
        std::string fileName;
    };

    static ArchiveInfo InfoOf(const ArchiveEntry& entry);
    bool DecisionName(const std::string& fileName, std::string& digestName);

    std::string baseDirectory;
    std::unique_ptr<StoreLock> storeLock;
    LogFile* log = nullptr;
    bool checkEnabled = true;
    std::map<std::string, ArchiveEntry> archives;
    std::set<Hash16> knownHashes;
    std::map<std::string, Hash16> systemHashes;
    Mutex systemHashLock;
    Mutex archiveLock;
};

}  // namespace CKest

bool Hash16Equal(const Hash16& a, const Hash16& b);

// How the launcher tells installations apart: 2 with an old "data.arc", 0 with the archive
// "common" open, 1 with only "manifest.xml" in the base directory, else 0. Works on
// g_assetManager, which must be an ArchiveAssetManager or null (answers 0).
int32_t ProbeInstallState();
