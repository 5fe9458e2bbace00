// Single-file downloads. Both roads decode into a unique temporary file first and commit only a
// whole decode whose digest is the expected one: a loose file by one replacing move, a member
// by a copy that the archive layer reports as stored, with its digest recorded afterwards.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/CappedFile.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/ExpectedDigest.h"
#include "framework/assets/LzmaDownload.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"
#include "framework/fileal/ArchiveErrors.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace CKest {

namespace {

constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveRetryMs = 250;
constexpr int kTemporaryAttempts = 1001;
constexpr int32_t kCopyBlock = 0x8000;
// Loose files a worker fetches before it flushes and moves them.
constexpr size_t kCommitGroup = 16;
// A download whose allocation fails on the way is a failed download.
template <typename Download>
bool FailsWithoutMemory(Download download)
{
    try {
        return download();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The process-wide number of the next temporary file.
std::atomic<int32_t> g_temporaryCounter{0};

// Creates every directory on path before a '/' (failures ignored).
void CreateParentDirectories(const std::string& path)
{
    // For "a/b/c.txt" this creates "a" and then "a/b"; a leading slash is skipped because the part
    // before it is empty.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash > 0) {
            DirectFileSystem().CreateDirectory(path.substr(0, slash));
        }
    }
}

}  // namespace

void ArchiveAssetManager::LogWarning(const std::string& category, const std::string& text)
{
    if (log != nullptr) {
        log->Log(LogFile::kLevelWarning, category, text);
    }
}

// digestName is filled in even when the name is refused, so it may be used only after true.
bool ArchiveAssetManager::SafeDownloadName(const std::string& fileName, std::string& digestName)
{
    digestName = GetAssetDigestName(fileName);
    if (IsSafeAssetPath(digestName)) {
        return true;
    }
    LogWarning("Download", "Refused unsafe name '" + fileName + "'");
    return false;
}

// On entry path is the wanted file, on success the temporary one. Only its last component is kept,
// directly behind baseDirectory: with "base/", "x/y/file.bin" and counter 7 the result is
// "base/file.bin-7.tmp". Each try uses up a number, so a name that cannot be opened is not tried
// again at once.
IFile* ArchiveAssetManager::OpenUniqueTemporaryFile(std::string& path, IFileAL& fileSystem)
{
    size_t slash = path.rfind('/');
    const std::string namePart = slash == std::string::npos || slash == 0 ? path : path.substr(slash + 1);
    ScopedLock lock(archiveLock);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        path = FormatString("%s%s-%d.tmp", baseDirectory.c_str(), namePart.c_str(), int(g_temporaryCounter++));
        if (IFile* file = fileSystem.OpenWrite(path)) {
            return file;
        }
    }
    if (log != nullptr) {
        log->Logf(LogFile::kLevelError, "OpenUniqueTemporaryFile", "CreateFile(\"%s\") failed [%d], returning null",
                  namePart.c_str(), int(GetLastError()));
    }
    return nullptr;
}

bool ArchiveAssetManager::CommitMember(const std::string& temporaryPath, const std::string& member,
                                        const ArchiveInfo& info)
{
    ScopedFile temporary(DirectFileSystem().OpenRead(temporaryPath));
    if (temporary.IsEmpty()) {
        return false;
    }
    const int32_t length = temporary.Get()->Size();
    std::vector<uint8_t> bytes;
    if (!FailsWithoutMemory([&] {
            bytes.resize(size_t(length > 0 ? length : 0));
            return true;
        })) {
        return false;
    }
    for (int32_t done = 0; done < length;) {
        const int32_t want = length - done < kCopyBlock ? length - done : kCopyBlock;
        const int32_t read = temporary.Read(bytes.data() + done, want);
        if (read <= 0) {
            return false;
        }
        done += read;
    }
    ScopedFile target(info.archive->OpenWrite(member));
    if (target.IsEmpty()) {
        return false;
    }
    // Written even when empty: a member closed without a write would keep its old bytes.
    const bool written = target.Get()->Write(bytes.data(), length) == length;
    target.Close();
    return written && !FileSystemHasFailed();
}

// True means the caller returns answer at once. With checks disabled answer is true and name stays
// empty, since neither the connection nor the name is looked at; a failed initialisation or an
// unsafe name gives false.
bool ArchiveAssetManager::SettledBeforeDownload(const std::string& fileName, std::string& name, bool& answer)
{
    answer = !checkEnabled;
    return !checkEnabled || !g_assetInternet.Initialise() || !SafeDownloadName(fileName, name);
}

bool ArchiveAssetManager::DownloadArchiveFile(const std::string& fileName, const std::string& archiveName)
{
    return FailsWithoutMemory([&] { return StoreArchiveFile(fileName, archiveName); });
}

bool ArchiveAssetManager::StoreArchiveFile(const std::string& fileName, const std::string& archiveName)
{
    std::string name;
    bool answer = false;
    if (SettledBeforeDownload(fileName, name, answer)) {
        return answer;
    }
    if (IsArchiveFileUpToDate(fileName, archiveName)) {
        return true;
    }
    ArchiveInfo info = GetArchiveInfo(archiveName);
    if (info.archive == nullptr) {
        return false;
    }
    std::string temporaryPath = baseDirectory + name;
    ScopedFile temporary(CapFileLength(OpenUniqueTemporaryFile(temporaryPath, DirectFileSystem()), kMaxMemberBytes));
    if (temporary.IsEmpty()) {
        return false;
    }
    Hash16 digest;
    digest.Clear();
    const bool decoded = FailsWithoutMemory(
        [&] { return !DownloadLzma(name, digest, temporary.Get(), false, progressCallback).IsFailure(); });
    temporary.Close();
    const bool expected = decoded && IsExpectedDigest(name, false, digest, knownHashes);
    // The name is journalled before the member changes, so that a crash before the store's
    // next save cannot leave the old record standing for the new bytes.
    const bool journalled = expected && (info.storeHashes == nullptr || info.storeHashes->BeginChange(name));
    const bool stored = journalled && FailsWithoutMemory([&] { return CommitMember(temporaryPath, name, info); });
    DirectFileSystem().Delete(temporaryPath);
    if (info.storeHashes != nullptr) {
        if (stored) {
            info.storeHashes->Set(name, digest);
        } else if (journalled) {
            info.storeHashes->FailChange(name);
        }
    }
    return stored;
}

// A loose file that is decoded and checked but not yet moved. Its handle stays open until
// CommitSystemFiles has flushed it.
struct ArchiveAssetManager::PendingSystemFile {
    std::string fileName;
    std::string name;
    std::string target;
    std::string temporaryPath;
    ScopedFile temporary;
    Hash16 digest;
};

bool ArchiveAssetManager::FetchSystemFile(const std::string& fileName, std::unique_ptr<PendingSystemFile>& pending)
{
    pending.reset();
    std::string name;
    bool answer = false;
    if (SettledBeforeDownload(fileName, name, answer)) {
        return answer;
    }
    const std::string workingDirectory = GetWorkingDirectory();
    if (workingDirectory.empty()) {
        return false;
    }
    if (IsSystemFileUpToDate(fileName)) {
        return true;
    }
    std::unique_ptr<PendingSystemFile> file(new PendingSystemFile);
    file->fileName = fileName;
    file->name = name;
    file->target = workingDirectory + "/" + name;
    CreateParentDirectories(file->target);
    file->temporaryPath = file->target;
    if (!file->temporary.Attach(OpenUniqueTemporaryFile(file->temporaryPath, DirectFileSystem()))) {
        return false;
    }
    file->digest.Clear();
    const bool decoded = FailsWithoutMemory(
        [&] { return !DownloadLzma(name, file->digest, file->temporary.Get(), true, progressCallback).IsFailure(); });
    if (!decoded || !IsExpectedDigest(name, true, file->digest, knownHashes)) {
        file->temporary.Close();
        DirectFileSystem().Delete(file->temporaryPath);
        return false;
    }
    pending = std::move(file);
    return true;
}

// Flushes the whole group before the first move, so a target is replaced only by contents already
// handed to the disk. One failed file does not stop the others. The list is empty afterwards, and
// an empty list gives true.
bool ArchiveAssetManager::CommitSystemFiles(PendingSystemFiles& pending, bool report)
{
    std::vector<bool> flushed;
    for (const std::unique_ptr<PendingSystemFile>& file : pending) {
        flushed.push_back(file->temporary.Get()->Flush());
        file->temporary.Close();
    }
    bool all = true;
    for (size_t index = 0; index < pending.size(); ++index) {
        const PendingSystemFile& file = *pending[index];
        bool moved = false;
        // A file whose flush failed skips the moves altogether and is treated as failed, leaving
        // its old target in place.
        for (int attempt = 0; flushed[index] && !moved && attempt < kMoveAttempts; ++attempt) {
            moved = DirectFileSystem().MoveReplacing(file.temporaryPath, file.target);
            if (!moved) {
                Sleep(kMoveRetryMs);
            }
        }
        if (moved) {
            // GetSystemFileHash answers from this map under the same lock, so without the update
            // it could go on returning the replaced file's digest.
            ScopedLock lock(systemHashLock);
            systemHashes[file.name] = file.digest;
        } else {
            DirectFileSystem().Delete(file.temporaryPath);
            all = false;
            if (report) {
                ReportFailedDownload(file.fileName);
            }
        }
    }
    pending.clear();
    return all;
}

bool ArchiveAssetManager::DownloadSystemFile(const std::string& fileName)
{
    return FailsWithoutMemory([&] {
        PendingSystemFiles pending(1);
        if (!FetchSystemFile(fileName, pending[0])) {
            return false;
        }
        return pending[0] == nullptr || CommitSystemFiles(pending, false);
    });
}

bool ArchiveAssetManager::DownloadSystemFiles(const std::set<std::string>& fileNames)
{
    PendingSystemFiles pending;
    bool fetched = true;
    for (const std::string& fileName : fileNames) {
        std::unique_ptr<PendingSystemFile> file;
        if (!FailsWithoutMemory([&] { return FetchSystemFile(fileName, file); })) {
            fetched = ReportFailedDownload(fileName);
            break;
        }
        if (file != nullptr) {
            pending.push_back(std::move(file));
        }
        if (pending.size() == kCommitGroup && !CommitSystemFiles(pending, true)) {
            return false;
        }
    }
    return CommitSystemFiles(pending, true) && fetched;
}

// Returns false on both paths so callers can return it directly; the test only keeps a cancel from
// being logged as a failed download.
bool ArchiveAssetManager::ReportFailedDownload(const std::string& fileName)
{
    if (progressCallback != nullptr && !progressCallback->ShouldContinue()) {
        return false;
    }
    LogWarning("Download", "Failed to download '" + fileName + "'");
    return false;
}

// An empty archiveName selects a loose file.
bool ArchiveAssetManager::DownloadOne(const std::string& fileName, const std::string& archiveName)
{
    if (archiveName.empty() ? DownloadSystemFile(fileName) : DownloadArchiveFile(fileName, archiveName)) {
        return true;
    }
    return ReportFailedDownload(fileName);
}

}  // namespace CKest
