// TerminateProcess on the own process skips exit handlers and detach code: the log writes each
// line through at once, and the logging thread is stopped first so that it uses nothing after.
#include "bootstrap/ProcessEnd.h"

#include "bootstrap/LoggingClient.h"

#include <windows.h>

void EndProcess(int code)
{
    StopLoggingClient();
    EndProcessAtOnce(code);
}

void EndProcessAtOnce(int code)
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // Reached only when the termination could not start.
    ExitProcess(static_cast<UINT>(code));
}
