// The start-up steps that write the game options, read the manifest and update the files. The
// manifest and the file update need the asset engine, which is not in this build: they write a
// trace line. Main thread.
#include "bootstrap/Bootstrapper.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/GameOptions.h"
#include "framework/core/ClientEnvironment.h"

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
    BootTrace("Bootstrapper::ReadManifest - no asset engine in this build");
}

void Bootstrapper::UpdateFiles()
{
    BootTrace("Bootstrapper::UpdateFiles - no asset engine in this build");
}
