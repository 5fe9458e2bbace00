// Taken during static initialisation, which runs on the main thread.
#include "framework/assets/MainThread.h"

#include <windows.h>

const uint32_t MainThreadId = GetCurrentThreadId();
