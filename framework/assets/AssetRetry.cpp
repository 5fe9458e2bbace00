// The retrying open over g_assetManager and its manifest.
#include "framework/assets/AssetRetry.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/MainThread.h"
#include "framework/assets/ManifestParser.h"

#include <windows.h>

namespace {

// Opens an asset and, if that fails although the manifest lists it, downloads it into its archive
// and opens it again. The calling thread does the downloading and the pauses itself, so it can
// block for seconds. The fatal handler is a process-wide pointer that must be set before the first
// loss it should report.
constexpr int kDownloadTries = 5;
constexpr DWORD kRetryPauseMs = 1000;

AssetFatalHandler g_assetFatalHandler = nullptr;

}  // namespace

void SetAssetFatalHandler(AssetFatalHandler handler)
{
    g_assetFatalHandler = handler;
}

bool OpenAssetWithRetry(ScopedFile& file, const std::string& name)
{
    CKest::AssetManager* manager = g_assetManager;
    CKest::IFile* handle = manager != nullptr ? manager->OpenAsset(name, false) : nullptr;
    std::string archive;
    if (handle == nullptr && manager != nullptr && manager->manifest != nullptr &&
        FindGroupForFile(*manager->manifest, name, archive)) {
        bool fetched = false;
        for (int attempt = 0; attempt < kDownloadTries && !fetched; ++attempt) {
            fetched = manager->DownloadArchiveFile(name, archive);
            if (!fetched) {
                // The pause follows each failed try, so five failures cost about five seconds on
                // top of the downloads.
                Sleep(kRetryPauseMs);
            }
        }
        if (fetched) {
            handle = manager->OpenAsset(name, false);
        } else if (GetCurrentThreadId() == MainThreadId && g_assetFatalHandler != nullptr) {
            g_assetFatalHandler(kLostAssetServerText);
        }
    }
    // Runs for a null handle as well, so a failed open does not leave the previous file in place.
    file.Attach(handle);
    return handle != nullptr;
}
