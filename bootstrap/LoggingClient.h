// The launcher's side of the logging client: starting it, sending events, stopping it. No
// logging client is linked into this build yet, so there is none to start, send to or stop.
// Main thread.
#pragma once

#include "framework/core/DateTime.h"

#include <cstdint>
#include <string>

void StartLoggingClient(const std::string& host, int32_t port);
// Sent only while the logging client exists.
void SendLoggingEvent(const std::string& text, const std::string& detail, const DateTime& eventTime);
// Tells the logging thread to quit and joins it. True when no logging thread runs any more;
// false when the join timed out and the thread is still alive.
bool StopLoggingClient();
