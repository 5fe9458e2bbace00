// The asset manager's construction, store mutex, initialisation and its query and open slots.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/core/LogFile.h"
#include "framework/fileal/FileALDirect.h"

namespace CKest {

namespace {

constexpr DWORD kStoreLockRetryMs = 500;

}  // namespace

// Walks the slashes from left to right so that a parent exists before its child: "a/b" becomes
// "a/b/", which creates "a" and then "a/b". The added final slash is what makes the last level
// count. A leading slash gives an empty name, which is skipped like "." and "..".
ArchiveAssetManager::ArchiveAssetManager(const std::string& base) : baseDirectory(base + "/")
{
    for (size_t slash = baseDirectory.find('/'); slash != std::string::npos;
         slash = baseDirectory.find('/', slash + 1)) {
        std::string directory = baseDirectory.substr(0, slash);
        if (!directory.empty() && directory != "." && directory != "..") {
            DirectFileSystem().CreateDirectory(directory);
        }
    }
}

ArchiveAssetManager::~ArchiveAssetManager()
{
    // The archives close before the mutex goes, so a process that was waiting for the store does
    // not find them still open here.
    CloseAllArchives();
    storeLock.reset();
}

void ArchiveAssetManager::LogError(const std::string& text)
{
    if (log != nullptr) {
        log->Log(LogFile::kLevelError, "AssetManager", text);
    }
}

// The mutex is never waited on or owned: that its name exists is the lock, and the process that
// created it holds the store. Others retry every 500 ms without a limit, so this call can block
// for as long as another process runs. A second call while the lock is held returns true at once.
bool ArchiveAssetManager::AcquireStoreLock()
{
    if (storeLock) {
        return true;
    }
    for (;;) {
        std::unique_ptr<StoreLock> record(new StoreLock);
        // Cleared so that an ERROR_ALREADY_EXISTS left over from an earlier call cannot be taken
        // for the answer of this one.
        SetLastError(0);
        record->mutex.Reset(CreateMutexW(nullptr, FALSE, kAssetStoreMutexName));
        record->lastError = GetLastError();
        bool held = record->mutex.IsValid();
        if (held && record->lastError != ERROR_ALREADY_EXISTS) {
            storeLock = std::move(record);
            return true;
        }
        // Either the mutex was opened but belongs to someone else, or it exists and this process
        // may not open it. Both mean that the store is in use.
        if (held || record->lastError == ERROR_ACCESS_DENIED) {
            // The handle is given up before the sleep, because an open handle keeps the name
            // alive. Two waiting processes would otherwise hold each other off after the owner has
            // gone.
            record.reset();
            Sleep(kStoreLockRetryMs);
            continue;
        }
        LogError("ArchiveAssetManager::AcquireStoreLock - the store mutex cannot be created (error " +
                 std::to_string(record->lastError) + ")");
        return false;
    }
}

bool ArchiveAssetManager::Initialise(bool lockStore, bool enableChecks)
{
    checkEnabled = enableChecks;
    // The lock comes before the archives are opened, so a false answer means that no archive was
    // touched.
    if (lockStore && !AcquireStoreLock()) {
        return false;
    }
    OpenArchives();
    return true;
}

ArchiveInfo ArchiveAssetManager::InfoOf(const ArchiveEntry& entry)
{
    ArchiveInfo info;
    info.archive = entry.archive.get();
    info.storeHashes = entry.storeHashes.get();
    info.version = entry.version;
    info.fileName = entry.fileName;
    return info;
}

// An unknown name and an entry whose archive did not open both give a null archive pointer, so
// callers test that pointer. The lock covers the lookup alone; the pointers are used after it is
// released and rely on nobody closing the archive meanwhile.
ArchiveInfo ArchiveAssetManager::GetArchiveInfo(const std::string& archiveName)
{
    ScopedLock lock(archiveLock);
    auto found = archives.find(archiveName);
    return found == archives.end() ? ArchiveInfo() : InfoOf(found->second);
}

bool ArchiveAssetManager::HasArchive(const std::string& archiveName)
{
    ScopedLock lock(archiveLock);
    auto found = archives.find(archiveName);
    // An entry alone is not enough, since OpenArchive also records archives that it could not
    // open.
    return found != archives.end() && found->second.archive != nullptr;
}

bool ArchiveAssetManager::ArchiveExists(const std::string& archiveName)
{
    return HasArchive(archiveName) || DirectFileSystem().Exists(baseDirectory + archiveName + ".arc");
}

bool ArchiveAssetManager::RemoteAssetExists(const std::string& assetName)
{
    if (!g_assetInternet.Initialise()) {
        return false;
    }
    Hash16 hash;
    // The digest received here is dropped; what counts is whether the server gave one.
    hash.Clear();
    return g_assetInternet.IsUpToDate(MakeAssetHashUrl(GetAssetDigestName(assetName)), hash);
}

bool ArchiveAssetManager::DeleteArchive(const std::string& archiveName)
{
    // The archive is closed first so that its file is no longer held open when it is deleted. The
    // answer is true whether or not there was a file.
    CloseArchive(archiveName);
    DirectFileSystem().Delete(baseDirectory + archiveName + ".arc");
    return true;
}

// True means that this call opened or created the archive; one that is already open answers false.
// A new archive is created with an empty version, so no version record is written into it.
bool ArchiveAssetManager::EnsureArchive(const std::string& archiveName)
{
    if (HasArchive(archiveName)) {
        return false;
    }
    if (ArchiveExists(archiveName)) {
        return OpenArchive(archiveName + ".arc", archiveName);
    }
    return CreateArchive(archiveName + ".arc", archiveName, std::string());
}

bool ArchiveAssetManager::DeleteArchiveFile(const std::string& fileName, const std::string& archiveName)
{
    ArchiveInfo info = GetArchiveInfo(archiveName);
    if (info.archive == nullptr) {
        return false;
    }
    bool deleted = info.archive->Delete(fileName);
    if (info.storeHashes != nullptr) {
        // The digest goes even when the delete reports failure, so that no digest is left for a
        // member meant to be gone. The answer is that of the delete alone.
        info.storeHashes->Remove(fileName);
    }
    return deleted;
}

void ArchiveAssetManager::SetLog(LogFile* logFile)
{
    log = logFile;
}

// A system asset name leads to a loose file in the working directory, other names to the open
// archives. The archives are tried in the order of their names, and the first that yields a file
// wins. With forWrite there is no test for existence: the first archive whose OpenReadWrite
// succeeds is taken.
IFile* ArchiveAssetManager::OpenAsset(const std::string& assetName, bool forWrite)
{
    if (IsSystemAssetName(assetName)) {
        std::string workingDirectory = GetWorkingDirectory();
        // Without a working directory the path would start at the root, and an unsafe name could
        // lead out of the directory, so both are refused before a path is built.
        if (workingDirectory.empty() || !IsSafeAssetPath(GetAssetDigestName(assetName))) {
            LogError("ArchiveAssetManager::OpenAsset - refused to open '" + assetName + "'");
            return nullptr;
        }
        std::string path = workingDirectory + "/" + StripAssetPrefix(assetName);
        return forWrite ? DirectFileSystem().OpenReadWrite(path) : DirectFileSystem().OpenRead(path);
    }
    std::string member(assetName);
    FoldAssetNameCase(member);
    ScopedLock lock(archiveLock);
    for (auto& entry : archives) {
        FileALArchive* archive = entry.second.archive.get();
        if (archive == nullptr) {
            continue;
        }
        if (forWrite) {
            if (IFile* file = archive->OpenReadWrite(member)) {
                return file;
            }
        } else if (archive->Exists(member)) {
            if (IFile* file = archive->OpenRead(member)) {
                return file;
            }
        }
    }
    return nullptr;
}

IFile* ArchiveAssetManager::OpenArchiveFile(const std::string& fileName, const std::string& archiveName,
                                            bool forWrite)
{
    // Just the named archive is tried, unlike OpenAsset, which searches them all.
    ArchiveInfo info = GetArchiveInfo(archiveName);
    if (info.archive == nullptr) {
        return nullptr;
    }
    std::string member(fileName);
    FoldAssetNameCase(member);
    return forWrite ? info.archive->OpenReadWrite(member) : info.archive->OpenRead(member);
}

// Looks in the open archives only, so a loose system file is not found here even where OpenAsset
// would open it.
bool ArchiveAssetManager::AssetExists(const std::string& assetName)
{
    std::string member(assetName);
    FoldAssetNameCase(member);
    ScopedLock lock(archiveLock);
    for (auto& entry : archives) {
        if (entry.second.archive != nullptr && entry.second.archive->Exists(member)) {
            return true;
        }
    }
    return false;
}

std::string ArchiveAssetManager::GetBaseDirectory()
{
    return baseDirectory;
}

}  // namespace CKest
