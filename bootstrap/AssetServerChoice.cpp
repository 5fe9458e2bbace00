// The choice of the asset server and the self-update. Neither choice nor self-update is in this
// build: the asset-server client gets the configured server as asset and script host, and the
// launcher goes on as it is. Main thread.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/BootLog.h"
#include "framework/assets/AssetInternet.h"

namespace {

const char kAssetAgent[] = "ZURIR";

}  // namespace

void Bootstrapper::SelectAssetServer()
{
    BootTrace("Bootstrapper::SelectAssetServer - keeping '%s'", m_config.assetServer.c_str());
    g_assetInternet.Setup(kAssetAgent, m_config.assetServer, m_config.assetServer,
                          m_config.GetAssetServerPort(), m_config.UsesProxy());
}

void Bootstrapper::SelfUpdate()
{
    BootTrace("Bootstrapper::SelfUpdate - no self-update in this build");
}
