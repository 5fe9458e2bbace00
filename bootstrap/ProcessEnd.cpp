// TerminateProcess on the own process skips exit handlers and detach code: the log writes each
// line through at once, and the logging thread is stopped first so that it uses nothing after.
#include "bootstrap/ProcessEnd.h"

#include "bootstrap/CrashReporter.h"
#include "bootstrap/LoggingClient.h"

#include <windows.h>

void EndProcess(int code)
{
    StopLoggingClient();
    EndProcessAtOnce(code);
}

void EndProcessAtOnce(int code)
{
    if (CrashReportOfAnotherThread()) {
        // The crashed thread ends the process once its report is written, with the crash's code.
        Sleep(INFINITE);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // Reached only when the termination could not start.
    ExitProcess(static_cast<UINT>(code));
}
