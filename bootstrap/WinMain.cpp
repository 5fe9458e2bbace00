// The Windows entry point of the launcher program: the run under the main thread's crash guard,
// then the end of the process without exit handlers, as after a fatal error.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CrashGuard.h"
#include "bootstrap/ProcessEnd.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The run has stopped its threads in order, or kept what a thread that outlived its join
    // still uses.
    EndProcess(RunGuarded(RunBootstrapper, instance));
}
