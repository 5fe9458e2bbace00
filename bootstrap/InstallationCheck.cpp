// The installation and system checks of the start-up; not in this build yet. Main thread.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/BootLog.h"

void Bootstrapper::CheckInstallation()
{
    BootTrace("Bootstrapper::CheckInstallation - no installation checks in this build");
}
