// The identifier of the thread that ran the static initialisers: the program's main thread.
#pragma once

#include <cstdint>

extern const uint32_t MainThreadId;
