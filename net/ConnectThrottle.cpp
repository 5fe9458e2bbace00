// The shared connect throttle.
#include "net/ConnectThrottle.h"

const TimeSpan ConnectThrottleInterval = TimeSpan::FromParts(0, 0, 0, 200);
const TimeSpan RefusedConnectBackoff = TimeSpan::FromParts(0, 0, 2, 0);
DateTime LastConnectTime;
DateTime LastRefusalTime;

namespace {

bool TooRecent(const DateTime& last, const TimeSpan& interval, const DateTime& now)
{
    return last.IsValid() && TimeSpan::IsLess(DateTime::Difference(now, last), interval);
}

}  // namespace

bool ConnectAllowed(const DateTime& now)
{
    return !TooRecent(LastConnectTime, ConnectThrottleInterval, now) &&
           !TooRecent(LastRefusalTime, RefusedConnectBackoff, now);
}
