// Constructors of the logging-server messages: header written, body zeroed.
#include "net/LoggingMessages.h"

// Constructors pass their type and exact packed size to the base, and those with a body zero it,
// so fields a caller leaves unset and the unused bytes go out as zeros.
ClientActionLog::ClientActionLog() : Message(ClientActionLogType, sizeof(ClientActionLog))
{
    ClearBody();
}

// The message is just its four-byte header.
LoggingDummy::LoggingDummy() : Message(LoggingDummyType, sizeof(LoggingDummy)) {}

ClientAction_CrashDumpData::ClientAction_CrashDumpData()
    : Message(ClientActionCrashDumpDataType, sizeof(ClientAction_CrashDumpData))
{
    ClearBody();
}

ClientAction_CrashDumpRequest::ClientAction_CrashDumpRequest()
    : Message(ClientActionCrashDumpRequestType, sizeof(ClientAction_CrashDumpRequest))
{
    ClearBody();
}

ClientAction_CrashDumpResponse::ClientAction_CrashDumpResponse()
    : Message(ClientActionCrashDumpResponseType, sizeof(ClientAction_CrashDumpResponse))
{
    ClearBody();
}
