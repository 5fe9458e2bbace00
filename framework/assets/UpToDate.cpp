// Up-to-date decisions: a local digest (hash store, archive member or loose file) against the
// known-good set and, for hash lists or while the set is empty, the asset server's digest.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetHashing.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/HashLists.h"
#include "framework/core/Strings.h"

#include <cstring>

bool Hash16Equal(const Hash16& a, const Hash16& b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
}

namespace CKest {

namespace {

// The server's verdict on a local digest that the known set did not settle.
ArchiveFileState AskServer(const std::string& hashPath, const Hash16& local)
{
    Hash16 server;
    server.Clear();
    bool answered = false;
    // The call returns false both for a refusal and for silence; answered separates them, so an
    // unreachable server is not taken as proof that the file is old.
    if (!g_assetInternet.IsUpToDate(hashPath, server, &answered)) {
        return answered ? ArchiveFileState::Stale : ArchiveFileState::NoAnswer;
    }
    return Hash16Equal(server, local) ? ArchiveFileState::Current : ArchiveFileState::Stale;
}

}  // namespace

bool ArchiveAssetManager::DecisionName(const std::string& fileName, std::string& digestName)
{
    digestName = GetAssetDigestName(fileName);
    if (IsSafeAssetPath(digestName)) {
        return true;
    }
    LogError("ArchiveAssetManager - refused unsafe name '" + fileName + "'");
    return false;
}

// Goes from cheap to costly: recorded digest, hashing the member, the known set, then the server.
// NoAnswer is kept apart from Stale so a caller can tell a failed question from an outdated file.
ArchiveFileState ArchiveAssetManager::GetArchiveFileState(const std::string& fileName,
                                                          const std::string& archiveName)
{
    if (!checkEnabled) {
        return ArchiveFileState::Current;
    }
    if (!g_assetInternet.Initialise()) {
        return ArchiveFileState::NoAnswer;
    }
    std::string name;
    if (!DecisionName(fileName, name)) {
        return ArchiveFileState::Stale;
    }
    ArchiveInfo info = GetArchiveInfo(archiveName);
    if (info.archive == nullptr) {
        return ArchiveFileState::Stale;
    }
    Hash16 local;
    local.Clear();
    // A recorded digest spares reading the member.
    if (info.storeHashes == nullptr || !info.storeHashes->Get(name, local)) {
        MD5 context;
        context.Init();
        // The name goes into the digest ahead of the contents, so equal bytes under two names give
        // different digests. GetSystemFileHash does the same, and both must keep this order to
        // match the known set.
        context.Update(name.data(), name.size());
        if (HashFile(context, local, name, *info.archive) == 0) {
            return ArchiveFileState::Stale;
        }
    }
    // All zeros stands for no digest and must not reach the lookup or the server.
    if (local.IsZero()) {
        return ArchiveFileState::Stale;
    }
    if (knownHashes.count(local) != 0) {
        return ArchiveFileState::Current;
    }
    // Once the set is loaded a miss is final, except for the hash lists: "assets-hashes.cache"
    // still goes to the server, while an unlisted "a.dat" is stale without a request.
    if (!knownHashes.empty() && GetExtension(name) != "cache") {
        return ArchiveFileState::Stale;
    }
    return AskServer(MakeAssetHashUrl(name), local);
}

// NoAnswer counts as not up to date here.
bool ArchiveAssetManager::IsArchiveFileUpToDate(const std::string& fileName, const std::string& archiveName)
{
    return GetArchiveFileState(fileName, archiveName) == ArchiveFileState::Current;
}

// The lock is held while hashing, so two threads do not hash the same file twice, and
// CommitSystemFiles cannot record a newer digest that this call then overwrites with an older one.
// Failures are not remembered, so the next call tries again.
bool ArchiveAssetManager::GetSystemFileHash(const std::string& name, Hash16& hash)
{
    ScopedLock lock(systemHashLock);
    auto found = systemHashes.find(name);
    if (found != systemHashes.end()) {
        hash = found->second;
        return true;
    }
    std::string workingDirectory = GetWorkingDirectory();
    if (workingDirectory.empty()) {
        return false;
    }
    MD5 context;
    context.Init();
    context.Update(name.data(), name.size());
    Hash16 computed;
    computed.Clear();
    if (HashFile(context, computed, workingDirectory + "/" + name, DirectFileSystem()) == 0) {
        return false;
    }
    systemHashes[name] = computed;
    hash = computed;
    return true;
}

// Follows the same rules as the archive check but folds an unanswered question into false.
bool ArchiveAssetManager::IsSystemFileUpToDate(const std::string& fileName)
{
    if (!checkEnabled) {
        return true;
    }
    std::string name;
    if (!DecisionName(fileName, name)) {
        return false;
    }
    Hash16 local;
    local.Clear();
    if (!GetSystemFileHash(name, local) || local.IsZero()) {
        return false;
    }
    if (knownHashes.count(local) != 0) {
        return true;
    }
    if (!knownHashes.empty() && GetExtension(name) != "cache") {
        return false;
    }
    return AskServer(MakeSystemHashUrl(name), local) == ArchiveFileState::Current;
}

// Both lists go into one set, and the second is loaded even if the first fails, so a false result
// can still leave usable digests.
bool ArchiveAssetManager::LoadHashCaches()
{
    knownHashes.clear();
    bool systemList = LoadHashSet(knownHashes, "@system-hashes.cache", false);
    bool assetList = LoadHashSet(knownHashes, "assets-hashes.cache", true);
    return systemList && assetList;
}

}  // namespace CKest
