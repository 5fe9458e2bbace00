// The choice of the asset server and the self-update; neither is in this build yet, so the
// configured server stays and the launcher goes on as it is. Main thread.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/BootLog.h"

void Bootstrapper::SelectAssetServer()
{
    BootTrace("Bootstrapper::SelectAssetServer - keeping '%s'", m_config.assetServer.c_str());
}

void Bootstrapper::SelfUpdate()
{
    BootTrace("Bootstrapper::SelfUpdate - no self-update in this build");
}
