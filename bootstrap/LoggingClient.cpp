// Placeholder of the logging client until it is linked in.
#include "bootstrap/LoggingClient.h"

#include "bootstrap/BootLog.h"

void StartLoggingClient(const std::string& host, int32_t port)
{
    BootTrace("StartLoggingClient - no logging client in this build (%s:%d)", host.c_str(), port);
}

void SendLoggingEvent(const std::string&, const std::string&, const DateTime&)
{
}

bool StopLoggingClient()
{
    return true;
}
