// ExitProcess skips the program's exit handlers; the log writes each line through at once.
#include "bootstrap/ProcessEnd.h"

#include <windows.h>

void EndProcess(int code)
{
    ExitProcess(static_cast<UINT>(code));
}
