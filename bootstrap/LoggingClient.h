// The launcher's side of the logging client: checking the TLS libraries beside it, starting
// the logging thread (g_logThread), sending events, stopping it. Started on the main thread;
// events and the stop may come from the main and the UI thread at once (a process end).
#pragma once

#include "framework/core/DateTime.h"

#include <cstdint>
#include <string>

namespace CKest {
class LogThread;
}

extern CKest::LogThread* g_logThread;

// Loads the two TLS libraries from the launcher's folder (libeay32 first) and checks every
// function the launcher imports from them; on failure logs a warning and starts nothing.
void StartLoggingClient(const std::string& host, int32_t port);
// Sent only while the logging client exists.
void SendLoggingEvent(const std::string& text, const std::string& detail, const DateTime& eventTime);
// Tells the logging thread to quit and joins it. True when no logging thread runs any more;
// false when the join timed out and the thread is still alive.
bool StopLoggingClient();
