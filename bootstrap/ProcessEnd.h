// The end of the launcher's process from a fatal error, a prompt or the hand-over, while the UI
// and logging threads may still run. Any thread.
#pragma once

// Ends the process with the code at once: no exit handler runs, so no static object (the UI
// event queue, the clients, the TLS library's state) is destroyed under a living thread.
[[noreturn]] void EndProcess(int code);
