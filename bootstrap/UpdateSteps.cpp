// The start-up steps that write the game options, read the manifest and update the files. The
// game options and the manifest are in this build; the file update needs the downloads and
// writes a trace line. Main thread.
#include "bootstrap/Bootstrapper.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/GameOptions.h"
#include "bootstrap/LoggingClient.h"
#include "bootstrap/UiThread.h"
#include "framework/assets/AssetManager.h"
#include "framework/assets/ManifestParser.h"
#include "framework/core/ClientEnvironment.h"

namespace {

constexpr int kErrorManifestDownload = 8;
constexpr int kErrorManifestRead = 9;
const char kManifestName[] = "manifest.xml";

}  // namespace

void Bootstrapper::WriteGameOptions()
{
    const ClientEnvironment& environment = GetClientEnvironment();
    if (environment.platform != 0 || environment.acquisitionClass == 1) {
        return;
    }
    WriteStartupOptions(m_config.GetAssetsSite(), m_config.GetWebServer(), m_config.UsesProxy());
}

void Bootstrapper::ReadManifest()
{
    m_bootLog->LogTrace("Reading asset manifest");
    if (g_assetManager == nullptr || !g_assetManager->DownloadArchiveFile(kManifestName, "common")) {
        FatalError(kErrorManifestDownload);
    }
    m_bootLog->LogTrace("Initialising manifest");
    PostUiLine("TXT_MSG_READ_UPDATE_INFO");
    uint8_t mask = GetClientEnvironment().platform == PlatformMacWrapper ? kManifestMacWrapper
                                                                         : kManifestWindows;
    std::string problem;
    if (!ParseManifest(m_manifest, kManifestName, mask, &problem)) {
        m_bootLog->LogError("Bootstrapper::ReadManifest - " + problem);
        FatalError(kErrorManifestRead);
    }
    g_assetManager->manifest = &m_manifest;
    SendLoggingEvent("Got manifest", std::string(), DateTime());
}

void Bootstrapper::UpdateFiles()
{
    BootTrace("Bootstrapper::UpdateFiles - no asset engine in this build");
}
