// The process-wide connect throttle shared by every socket stream: connect calls are spaced
// by ConnectThrottleInterval and none follows a refusal within RefusedConnectBackoff.
// Logging thread only.
#pragma once

#include "framework/core/DateTime.h"

extern const TimeSpan ConnectThrottleInterval;
extern const TimeSpan RefusedConnectBackoff;
extern DateTime LastConnectTime;
extern DateTime LastRefusalTime;

// True when neither the last connect nor the last refusal is too recent at now.
bool ConnectAllowed(const DateTime& now);
