// The start-up steps that write the game options, read the manifest and bring the loose program
// files up to date. Main thread.
#include "bootstrap/Bootstrapper.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/GameOptions.h"
#include "bootstrap/InstallationCheck.h"
#include "bootstrap/LoggingClient.h"
#include "bootstrap/UiThread.h"
#include "framework/assets/AssetManager.h"
#include "framework/assets/DownloadPlan.h"
#include "framework/assets/ManifestParser.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"

namespace {

constexpr int kErrorManifestDownload = 8;
constexpr int kErrorManifestRead = 9;
constexpr int kErrorDownloadFiles = 11;
const char kManifestName[] = "manifest.xml";

}  // namespace

void Bootstrapper::WriteGameOptions()
{
    const ClientEnvironment& environment = GetClientEnvironment();
    // Options are written just for platform 0 with an acquisition class other than 1. For example,
    // platform 0 with class 1 returns here and writes nothing.
    if (environment.platform != 0 || environment.acquisitionClass == 1) {
        return;
    }
    WriteStartupOptions(m_config.GetAssetsSite(), m_config.GetWebServer(), m_config.UsesProxy());
}

void Bootstrapper::ReadManifest()
{
    m_bootLog->LogTrace("Reading asset manifest");
    // A missing asset manager counts as a failed download, and the order of the two tests keeps
    // the null pointer from being used.
    if (g_assetManager == nullptr || !g_assetManager->DownloadArchiveFile(kManifestName, "common")) {
        FatalError(kErrorManifestDownload);
    }
    m_bootLog->LogTrace("Initialising manifest");
    PostUiLine("TXT_MSG_READ_UPDATE_INFO");
    // A platform other than PlatformMacWrapper is parsed with the Windows mask.
    uint8_t mask = GetClientEnvironment().platform == PlatformMacWrapper ? kManifestMacWrapper
                                                                         : kManifestWindows;
    std::string problem;
    if (!ParseManifest(m_manifest, kManifestName, mask, &problem)) {
        m_bootLog->LogError("Bootstrapper::ReadManifest - " + problem);
        FatalError(kErrorManifestRead);
    }
    // The manager keeps a pointer, not a copy, so m_manifest must stay in place while the manager
    // uses it. It is set after the parse has succeeded.
    g_assetManager->manifest = &m_manifest;
    SendLoggingEvent("Got manifest", std::string(), DateTime());
}

void Bootstrapper::UpdateFiles()
{
    // The code below uses the pointer without another test and so relies on FatalError not
    // returning.
    if (g_assetManager == nullptr) {
        FatalError(kErrorDownloadFiles);
    }
    DownloadPlan plan;
    int64_t totalSize = 0;
    const int32_t count = g_assetManager->CollectSystemDownloads(plan, &totalSize);
    // The space check needs the total that CollectSystemDownloads has just summed. IsCancelled is
    // asked again before each later step, because a cancel can arrive while files are being
    // collected or fetched.
    if (!IsCancelled() && !CheckDiskSpace(m_bootLog.get(), static_cast<uint64_t>(totalSize))) {
        StopWithoutUserCancel();
    }
    if (!IsCancelled() && count > 0) {
        SendLoggingEvent("Updating files", std::string(), DateTime());
        progress.Begin(totalSize, count);
        progress.Post("TXT_MSG_PATCHING");
        // A failed download is fatal unless the run was cancelled; a cancel also makes the
        // download stop early and must end quietly.
        if (!g_assetManager->DownloadAll(plan) && !IsCancelled()) {
            FatalError(kErrorDownloadFiles);
        }
        progress.Reset();
    }
    if (!IsCancelled()) {
        // The event goes out with a count of 0 too, as "0 files needed update", but not after a
        // cancel.
        SendLoggingEvent("Bootstrapper updated files", FormatString("%d files needed update", static_cast<int>(count)),
                         DateTime());
    }
}
