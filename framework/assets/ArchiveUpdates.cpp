// Whole archives and delta archives: resumable fetches into the base directory, the delta that
// brings an archive to the current build, copying a delta's members in and stamping the
// version record, and the archive workers that do it in parallel.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/ArchiveVersion.h"
#include "framework/assets/AssetHashing.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/MD5.h"
#include "framework/assets/ResumeFileDownload.h"
#include "framework/assets/UpdaterThreads.h"
#include "framework/assets/VersionedFileList.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"
#include "framework/fileal/ArchiveFileList.h"

#include <cstring>
#include <vector>

namespace CKest {

namespace {

constexpr int32_t kCopyBlock = 0x8000;
// These members belong to the archive that receives the delta. Copying "store.hash", for one,
// would overwrite its own digests with those of the delta.
const char* const kDeltaSkipped[] = {"store.hash", "manifest.xml", "internal.xml", "version.ver"};

bool IsSkippedDeltaMember(const std::string& name)
{
    for (const char* skipped : kDeltaSkipped) {
        if (name == skipped) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Decides whether a fetched file can be used without downloading it again. The server is asked
// only once the local file could be hashed; a missing file or a missing answer means false.
bool ArchiveAssetManager::IsFetchedFileCurrent(const std::string& name)
{
    MD5 context;
    context.Init();
    // The name goes into the digest ahead of the content, so equal contents under two names have
    // different digests. CopyDeltaArchive starts its digests the same way.
    context.Update(name.data(), name.size());
    Hash16 local;
    local.Clear();
    if (HashFile(context, local, baseDirectory + name, DirectFileSystem()) == 0) {
        return false;
    }
    Hash16 server;
    server.Clear();
    return g_assetInternet.IsUpToDate(MakeAssetHashUrl(name), server) && server == local;
}

bool ArchiveAssetManager::RunResumeDownload(ResumeFileDownload& download)
{
    Hash16 serverDigest;
    Hash16 savedDigest;
    serverDigest.Clear();
    savedDigest.Clear();
    // The saved digest is read only after the server has answered.
    const bool valid = g_assetInternet.IsUpToDate(MakeAssetHashUrl(download.GetName()), serverDigest) &&
                       download.ReadInfo(savedDigest);
    if (!valid || serverDigest != savedDigest) {
        // A partial file may be continued only if it was begun for the digest the server gives
        // now. Otherwise the bytes of two builds would be joined, so it is deleted and Run starts
        // afresh.
        DirectFileSystem().Delete(download.GetResumePath());
    }
    download.SetExpectedHash(serverDigest);
    return download.Run();
}

bool ArchiveAssetManager::ResumeDownload(const std::string& fileName)
{
    std::string name;
    if (!SafeDownloadName(fileName, name)) {
        return false;
    }
    ResumeFileDownload download(this, log, fileName, false);
    return RunResumeDownload(download);
}

// Fetches a whole archive, stamps it with the current asset base as its version and opens it. An
// archive counts as current when its version text equals that asset base, and this is the test for
// success here. An archive that is already open is accepted without that test.
bool ArchiveAssetManager::FetchArchive(const std::string& fileName, const std::string& archiveName)
{
    if (GetArchiveInfo(archiveName).archive != nullptr) {
        return true;
    }
    const std::string assetBase = g_assetInternet.GetAssetBase();
    // A failed download does not end the call: a file on disk that already carries the current
    // stamp can still be opened and accepted below.
    if (ResumeDownload(fileName)) {
        // This object lives only in this block, so the file is released before OpenArchive opens
        // it.
        std::unique_ptr<FileALArchive> fetched(FileALArchive::Create(baseDirectory + fileName));
        if (fetched) {
            WriteArchiveVersion(*fetched, assetBase);
        }
    }
    if (!ShouldContinue(progressCallback) || !OpenArchive(fileName, archiveName)) {
        return false;
    }
    ArchiveInfo info = GetArchiveInfo(archiveName);
    if (info.archive != nullptr && ReadArchiveVersion(*info.archive) == assetBase) {
        // With lite assets the archive is complete on disk but does not stay open.
        if (GetClientEnvironment().liteAssets) {
            CloseArchive(archiveName);
        }
        return true;
    }
    CloseArchive(archiveName);
    return false;
}

bool ArchiveAssetManager::CopyDeltaArchive(const std::string& deltaName, const ArchiveInfo& info)
{
    ArchiveFileSystem delta;
    if (!delta.Open(baseDirectory + deltaName, false)) {
        return false;
    }
    ArchiveFileList members(&delta);
    members.Begin("*");
    const int32_t count = members.Count();
    std::vector<uint8_t> block(kCopyBlock);
    std::string member;
    bool copied = true;
    for (int32_t index = 0; copied && members.Next(member); ++index) {
        if (!ShouldContinue(progressCallback)) {
            copied = false;
            break;
        }
        if (progressCallback != nullptr) {
            progressCallback->Step(index, count);
        }
        if (IsSkippedDeltaMember(member)) {
            continue;
        }
        std::unique_ptr<ArchiveFileHandle> source(delta.OpenFile(member, 0));
        // An empty member is neither copied nor recorded: the old member keeps its own record.
        if (source && source->Size() == 0) {
            source->Close();
            continue;
        }
        const bool journalled = source && source->Size() <= kMaxMemberBytes &&
                                (info.storeHashes == nullptr || info.storeHashes->BeginChange(member));
        ScopedFile target(journalled ? info.archive->OpenWrite(member) : nullptr);
        if (target.IsEmpty()) {
            if (journalled && info.storeHashes != nullptr) {
                info.storeHashes->EndChange(member);
            }
            copied = false;
            break;
        }
        MD5 context;
        context.Init();
        context.Update(member.data(), member.size());
        const int32_t size = source->Size();
        for (int32_t done = 0; copied && done < size;) {
            const int32_t want = size - done < kCopyBlock ? size - done : kCopyBlock;
            copied = source->Read(block.data(), want) == want && target.Get()->Write(block.data(), want) == want;
            context.Update(block.data(), size_t(want));
            done += want;
        }
        source->Close();
        target.Close();
        copied = copied && !FileSystemHasFailed();
        if (copied && info.storeHashes != nullptr) {
            Hash16 digest;
            context.Final();
            std::memcpy(digest.bytes, context.Digest(), sizeof(digest.bytes));
            info.storeHashes->Set(member, digest);
        } else if (info.storeHashes != nullptr) {
            info.storeHashes->FailChange(member);
        }
    }
    delta.Close();
    return copied;
}

// Brings one archive to the current build. The order matters: fetch, copy, save the digests, stamp
// the version, delete the delta. Whatever fails on the way leaves the old version text in place,
// so the update is tried again later.
bool ArchiveAssetManager::ApplyDeltaArchive(const std::string& deltaName, const std::string& archiveName)
{
    ArchiveInfo info = GetArchiveInfo(archiveName);
    std::string name;
    if (info.archive == nullptr || !SafeDownloadName(deltaName, name)) {
        return false;
    }
    // A delta left by an earlier attempt is used again if its digest still matches the server's.
    if (!IsFetchedFileCurrent(deltaName) && !ResumeDownload(deltaName)) {
        return false;
    }
    const std::string deltaPath = baseDirectory + deltaName;
    bool opens = false;
    {
        // The probe closes the file at the end of the block, before CopyDeltaArchive opens it for
        // the copy.
        ArchiveFileSystem probe;
        opens = probe.Open(deltaPath, false);
    }
    if (!opens) {
        LogWarning("Download", "Delta archive does not open - '" + deltaName + "'");
        // Removed so that the next attempt fetches a new copy instead of meeting the same file
        // again.
        DirectFileSystem().Delete(deltaPath);
        return false;
    }
    if (!CopyDeltaArchive(deltaName, info) || !ShouldContinue(progressCallback)) {
        return false;
    }
    if (info.storeHashes != nullptr && !info.storeHashes->Save()) {
        return false;
    }
    // Written only after the digests are saved, so an archive marked as current has its digests
    // with it.
    WriteArchiveVersion(*info.archive, g_assetInternet.GetAssetBase());
    if (FileSystemHasFailed()) {
        return false;
    }
    DirectFileSystem().Delete(deltaPath);
    return true;
}

// Answers true when a delta leads from the archive's version to the current build, with its name
// in deltaName. An archive without a version text has no starting point for a delta, and one whose
// version equals the asset base needs none. Callers use deltaName only when the answer is true.
bool ArchiveAssetManager::FindArchiveDelta(const ArchiveInfo& info, std::string& deltaName)
{
    if (info.version.empty()) {
        deltaName = info.fileName;
        return false;
    }
    if (info.version == g_assetInternet.GetAssetBase()) {
        return false;
    }
    AssetManagerProgressCallback* remembered = progressCallback;
    progressCallback = &silentCallback;
    VersionedFileList list(GetBaseName(info.fileName));
    list.Load(*this, baseDirectory);
    // Restored directly after the load. An early return added in between would leave the manager
    // reporting no progress from then on.
    progressCallback = remembered;
    return list.PickVersion(info.version, deltaName);
}

// Declares all open archives current, so it belongs after the members have been brought up to
// date: the next time they are opened, FindArchiveDelta will look for no delta. After a cancel
// nothing is stamped.
void ArchiveAssetManager::StampArchiveVersions()
{
    ScopedLock lock(archiveLock);
    if (!ShouldContinue(progressCallback)) {
        return;
    }
    const std::string assetBase = g_assetInternet.GetAssetBase();
    for (auto& entry : archives) {
        if (entry.second.archive == nullptr || entry.second.version == assetBase) {
            continue;
        }
        // The digests go first, so a stamped archive never lacks the digests of its members.
        if (entry.second.storeHashes == nullptr || entry.second.storeHashes->Save()) {
            WriteArchiveVersion(*entry.second.archive, assetBase);
        }
    }
}

// Counts the archives that need a fetch and asks the server for the size of it all. The request
// has one name per line: a missing "common.arc" and a delta "d" give "common.arc\nd\n" and the
// count 2. When the client cannot be initialised the answer is 0 and size is not written.
int32_t ArchiveAssetManager::RequestUpdateSize(int64_t* size)
{
    if (!g_assetInternet.Initialise()) {
        return 0;
    }
    std::vector<ArchiveInfo> entries;
    {
        // The entries are copied under the lock and used after it, because FindArchiveDelta may
        // load a list from the server and should not hold up other users of the table.
        ScopedLock lock(archiveLock);
        for (const auto& entry : archives) {
            entries.push_back(InfoOf(entry.second));
        }
    }
    std::string request;
    int32_t count = 0;
    for (const ArchiveInfo& info : entries) {
        std::string delta;
        if (info.archive == nullptr) {
            request += info.fileName + "\n";
            ++count;
        } else if (FindArchiveDelta(info, delta)) {
            request += delta + "\n";
            ++count;
        }
    }
    // A null size skips the request to the server; RunArchiveUpdaters uses this to learn the count
    // alone.
    if (size != nullptr) {
        *size = count != 0 ? g_assetInternet.SubmitBatch(request) : 0;
    }
    return count;
}

bool ArchiveAssetManager::RunArchiveUpdaters()
{
    if (!g_assetInternet.Initialise()) {
        return false;
    }
    if (RequestUpdateSize(nullptr) == 0) {
        // Nothing to update counts as success.
        return true;
    }
    std::vector<std::pair<std::string, ArchiveInfo>> entries;
    {
        ScopedLock lock(archiveLock);
        for (const auto& entry : archives) {
            entries.emplace_back(entry.first, InfoOf(entry.second));
        }
    }
    // The workers are given the address of this local queue, so none of them may use it after this
    // function returns.
    ThreadMessageQueue<bool> results;
    std::list<Thread<bool>*> workers;
    for (const auto& entry : entries) {
        std::string delta;
        if (entry.second.archive == nullptr) {
            // An empty delta name stands for an archive that is not open and has to be fetched
            // whole.
            workers.push_back(new ArchiveUpdater(this, &results, entry.second.fileName, entry.first, std::string()));
        } else if (FindArchiveDelta(entry.second, delta)) {
            workers.push_back(new ArchiveUpdater(this, &results, entry.second.fileName, entry.first, delta));
        }
    }
    // Without workers the answer is true; otherwise it is the outcome of the batch.
    return workers.empty() || RunPlanBatch(workers, results);
}

}  // namespace CKest
