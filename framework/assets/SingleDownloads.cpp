// Single-file downloads. Both roads decode into a unique temporary file first and commit only a
// whole decode whose digest is the expected one: a loose file by one replacing move, a member
// by a copy that the archive layer reports as stored, with its digest recorded afterwards.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/ExpectedDigest.h"
#include "framework/assets/LzmaDownload.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"
#include "framework/fileal/ArchiveErrors.h"

#include <atomic>
#include <memory>
#include <vector>

namespace CKest {

namespace {

constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveRetryMs = 250;
constexpr int kTemporaryAttempts = 1001;
constexpr int32_t kCopyBlock = 0x8000;

// The process-wide number of the next temporary file.
std::atomic<int32_t> g_temporaryCounter{0};

// Creates every directory on path before a '/' (failures ignored).
void CreateParentDirectories(const std::string& path)
{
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

bool ArchiveAssetManager::SafeDownloadName(const std::string& fileName, std::string& digestName)
{
    digestName = GetAssetDigestName(fileName);
    if (IsSafeAssetPath(digestName)) {
        return true;
    }
    LogWarning("Download", "Refused unsafe name '" + fileName + "'");
    return false;
}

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
    std::vector<uint8_t> bytes(size_t(length > 0 ? length : 0));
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
    const bool written = length == 0 || target.Get()->Write(bytes.data(), length) == length;
    target.Close();
    return written && !FileSystemHasFailed();
}

bool ArchiveAssetManager::SettledBeforeDownload(const std::string& fileName, std::string& name, bool& answer)
{
    answer = !checkEnabled;
    return !checkEnabled || !g_assetInternet.Initialise() || !SafeDownloadName(fileName, name);
}

bool ArchiveAssetManager::DownloadArchiveFile(const std::string& fileName, const std::string& archiveName)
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
    ScopedFile temporary(OpenUniqueTemporaryFile(temporaryPath, DirectFileSystem()));
    if (temporary.IsEmpty()) {
        return false;
    }
    Hash16 digest;
    digest.Clear();
    const bool decoded = !DownloadLzma(name, digest, temporary.Get(), false).IsFailure();
    temporary.Close();
    const bool stored = decoded && IsExpectedDigest(name, false, digest, knownHashes) &&
                        CommitMember(temporaryPath, name, info);
    DirectFileSystem().Delete(temporaryPath);
    if (!stored) {
        return false;
    }
    if (info.storeHashes != nullptr) {
        info.storeHashes->Set(name, digest);
    }
    return true;
}

bool ArchiveAssetManager::DownloadSystemFile(const std::string& fileName)
{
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
    const std::string target = workingDirectory + "/" + name;
    CreateParentDirectories(target);
    std::string temporaryPath = target;
    ScopedFile temporary(OpenUniqueTemporaryFile(temporaryPath, DirectFileSystem()));
    if (temporary.IsEmpty()) {
        return false;
    }
    Hash16 digest;
    digest.Clear();
    bool decoded = !DownloadLzma(name, digest, temporary.Get(), true).IsFailure() &&
                   temporary.Get()->Flush() && IsExpectedDigest(name, true, digest, knownHashes);
    temporary.Close();
    for (int attempt = 0; decoded && attempt < kMoveAttempts; ++attempt) {
        if (DirectFileSystem().MoveReplacing(temporaryPath, target)) {
            ScopedLock lock(systemHashLock);
            systemHashes[name] = digest;
            return true;
        }
        Sleep(kMoveRetryMs);
    }
    DirectFileSystem().Delete(temporaryPath);
    return false;
}

bool ArchiveAssetManager::DownloadOne(const std::string& fileName, const std::string& archiveName)
{
    if (archiveName.empty() ? DownloadSystemFile(fileName) : DownloadArchiveFile(fileName, archiveName)) {
        return true;
    }
    if (progressCallback != nullptr && !progressCallback->ShouldContinue()) {
        return false;
    }
    LogWarning("Download", "Failed to download '" + fileName + "'");
    return false;
}

}  // namespace CKest
