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
#include "framework/core/Thread.h"
#include "framework/core/ScopedHandle.h"
#include "framework/fileal/FileALArchive.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
    // The largest member a download or a delta stores: a member is held whole in memory and
    // deflated beside itself when it is written, which must fit a 32-bit process.
    static constexpr int64_t kMaxMemberBytes = 0x10000000;

    // Creates each level of baseDirectory (failures ignored); baseDirectory gets a final '/'.
    explicit ArchiveAssetManager(const std::string& baseDirectory);
    ~ArchiveAssetManager() override;

    void CompactArchives() override;
    bool Initialise(bool lockStore, bool checkEnabled) override;
    bool HasArchive(const std::string& archiveName) override;
    bool ArchiveExists(const std::string& archiveName) override;
    bool RemoteAssetExists(const std::string& assetName) override;
    bool DeleteArchive(const std::string& archiveName) override;
    bool EnsureArchive(const std::string& archiveName) override;
    int32_t RequestUpdateSize(int64_t* size) override;
    bool RunResumeDownload(ResumeFileDownload& download) override;
    bool ResumeDownload(const std::string& fileName) override;
    bool FetchArchive(const std::string& fileName, const std::string& archiveName) override;
    bool RunArchiveUpdaters() override;
    int32_t CollectAssetDownloads(DownloadPlan& plan, int64_t* size) override;
    int32_t CollectSystemDownloads(DownloadPlan& plan, int64_t* size) override;
    bool DownloadAll(DownloadPlan& plan) override;
    void RemoveObsoleteFiles(const ManifestGroupList& manifest) override;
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
    // Updating: one file (logged when it fails outside a cancel), one delta archive applied
    // and stamped, the members of a delta archive copied, the delta that brings an archive to
    // the current build, the current build stamped on every archive.
    bool DownloadOne(const std::string& fileName, const std::string& archiveName);
    // Loose files in ascending order, as DownloadOne would fetch them one by one, but committed
    // in groups: a group's decoded files are all flushed before the first of them replaces its
    // target, so the flushes share the disk's work. Stops at the first failure; what was
    // fetched before it is still committed.
    bool DownloadSystemFiles(const std::set<std::string>& fileNames);
    bool ApplyDeltaArchive(const std::string& deltaName, const std::string& archiveName);
    bool CopyDeltaArchive(const std::string& deltaName, const ArchiveInfo& info);
    bool FindArchiveDelta(const ArchiveInfo& info, std::string& deltaName);
    void StampArchiveVersions();
    // A file fetched into the base directory (delta list or delta) is there and its digest is
    // the server's for that asset name.
    bool IsFetchedFileCurrent(const std::string& name);
    // A new temporary file baseDirectory + the last element of path + "-n.tmp", its name left
    // in path; null after 1001 failed attempts.
    IFile* OpenUniqueTemporaryFile(std::string& path, IFileAL& fileSystem);
    // The log, may be null.
    LogFile* GetLog() const { return log; }
    // The known-good digests that LoadHashCaches gathered.
    const std::set<Hash16>& GetKnownHashes() const { return knownHashes; }

protected:
    // One line at level 1000 with the category "AssetManager"; nothing without a log.
    void LogError(const std::string& text);
    // One line at level 200 with the given category; nothing without a log.
    void LogWarning(const std::string& category, const std::string& text);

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
    // The digest name of fileName when it may become a path; false with a level-200 line.
    bool SafeDownloadName(const std::string& fileName, std::string& digestName);
    // The checks both single-file downloads begin with; true, with the answer, when they settle it
    // (checks off: true; no client or an unsafe name: false).
    bool SettledBeforeDownload(const std::string& fileName, std::string& name, bool& answer);
    // A loose file decoded into its temporary file, its digest checked, waiting to be committed.
    struct PendingSystemFile;
    typedef std::vector<std::unique_ptr<PendingSystemFile>> PendingSystemFiles;
    // Decodes a stale loose file into a temporary file and checks its digest; true with nothing
    // pending when there is nothing to fetch (checks off, or the file is current).
    bool FetchSystemFile(const std::string& fileName, std::unique_ptr<PendingSystemFile>& pending);
    // Flushes every pending file, then moves each over its target (20 tries, 250 ms apart) and
    // records its digest; a file that is not moved loses its temporary file. Empties the list;
    // answers whether every file was committed. With report, each that was not is reported.
    bool CommitSystemFiles(PendingSystemFiles& pending, bool report);
    // DownloadOne's answer to a failed file: a level-200 line unless the run is cancelled; false.
    bool ReportFailedDownload(const std::string& fileName);
    // Copies the decoded file into the member; false when the archive layer did not store it.
    bool CommitMember(const std::string& temporaryPath, const std::string& member, const ArchiveInfo& info);
    // DownloadArchiveFile without its guard against a failed allocation.
    bool StoreArchiveFile(const std::string& fileName, const std::string& archiveName);
    int32_t CollectDownloads(DownloadPlan& plan, int64_t* size, bool assets);
    bool RunPlanBatch(std::list<Thread<bool>*>& workers, ThreadMessageQueue<bool>& results);

    std::string baseDirectory;
    std::unique_ptr<StoreLock> storeLock;
    LogFile* log = nullptr;
    bool checkEnabled = true;
    std::map<std::string, ArchiveEntry> archives;
    std::set<Hash16> knownHashes;
    std::map<std::string, Hash16> systemHashes;
    Mutex systemHashLock;
    Mutex archiveLock;
    // Installed while a delta list loads, so its progress stays out of the user's totals.
    AssetManagerProgressCallback silentCallback;
};

}  // namespace CKest

bool Hash16Equal(const Hash16& a, const Hash16& b);

// How the launcher tells installations apart: 2 with an old "data.arc", 0 with the archive
// "common" open, 1 with only "manifest.xml" in the base directory, else 0. Works on
// g_assetManager, which must be an ArchiveAssetManager or null (answers 0).
int32_t ProbeInstallState();
