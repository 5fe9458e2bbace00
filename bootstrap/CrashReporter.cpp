// Placeholder of the crash reporter: no report, the exception goes on to the system.
#include "bootstrap/CrashReporter.h"

bool ReportCrash(EXCEPTION_POINTERS*, const char*)
{
    return false;
}
