// Placeholder of the UI thread, which no build has yet: no thread, nothing to post to or stop.
#include "bootstrap/UiThread.h"

#include "bootstrap/Bootstrapper.h"
#include "bootstrap/BootLog.h"

void Bootstrapper::StartUiThread(HINSTANCE)
{
    BootTrace("Bootstrapper::StartUiThread - no user-interface library in this build");
}

void PostUiLine(const std::string&)
{
}

bool StopUiThread()
{
    return true;
}
