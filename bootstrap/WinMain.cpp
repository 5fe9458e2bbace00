// The Windows entry point of the launcher program: the run under the main thread's crash guard.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CrashGuard.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return RunGuarded(RunBootstrapper, instance);
}
