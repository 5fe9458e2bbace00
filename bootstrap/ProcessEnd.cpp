// ExitProcess skips the program's exit handlers; the log writes each line through at once, and
// the logging thread is stopped first so it delivers what was queued and uses nothing after.
#include "bootstrap/ProcessEnd.h"

#include "bootstrap/LoggingClient.h"

#include <windows.h>

void EndProcess(int code)
{
    StopLoggingClient();
    ExitProcess(static_cast<UINT>(code));
}
