// The end of the launcher's process from a fatal error, a prompt, the hand-over, a handled crash
// or the return of the run, while the UI and logging threads may still run. Any thread.
#pragma once

// Stops the logging thread, so that it delivers what was queued, then ends the process as
// EndProcessAtOnce does.
[[noreturn]] void EndProcess(int code);

// Ends the process with the code at once; while another thread's crash is reported, it waits
// for the crash guard to end the process instead. No exit handler and no library's detach code runs:
// no static object (the UI event queue, the clients, the TLS library's state) is destroyed
// under a living thread, and no slow handler of a host library under Wine can outlast the
// time its server grants a process that has closed its connection (the server then kills it,
// and the code is lost).
[[noreturn]] void EndProcessAtOnce(int code);
