// Wire layouts of the logging-server messages. Plain data: a caller builds one on its
// stack for sending; received ones are read through these layouts.
#pragma once

#include "net/Message.h"
#include "net/TypeDescriptor.h"

#include <cstdint>

enum LoggingMessageType : int16_t
{
    ClientActionLogType = 5,
    LoggingDummyType = 6,
    ClientActionCrashDumpDataType = 10,
    ClientActionCrashDumpRequestType = 11,
    ClientActionCrashDumpResponseType = 12
};

inline constexpr size_t kClientActionTextSize = 101;
inline constexpr size_t kClientActionDetailSize = 256;
inline constexpr size_t kCrashDumpDataSize = 4000;

#pragma pack(push, 1)
// One client event record. Bytes 381 to 383 carry nothing and stay zero.
struct ClientActionLog : CKest::Message
{
    ClientActionLog();

    uint32_t userId;
    u128 uniqueId;
    char text[kClientActionTextSize];
    char detail[kClientActionDetailSize];
    uint8_t unused[3];
    uint64_t loggedAt;  // FILETIME
    uint64_t eventTime; // FILETIME, or 0
};

struct LoggingDummy : CKest::Message
{
    LoggingDummy();
};

struct ClientAction_CrashDumpData : CKest::Message
{
    ClientAction_CrashDumpData();

    uint32_t userId;
    uint32_t dataId;
    uint32_t requestId;
    char data[kCrashDumpDataSize];
};

struct ClientAction_CrashDumpRequest : CKest::Message
{
    ClientAction_CrashDumpRequest();

    uint32_t userId;
    uint32_t requestId;
    uint64_t requestTime; // FILETIME
};

// The byte after the flag carries nothing.
struct ClientAction_CrashDumpResponse : CKest::Message
{
    ClientAction_CrashDumpResponse();

    uint8_t flag;
    uint8_t unused;
};
#pragma pack(pop)

static_assert(sizeof(ClientActionLog) == 400, "client action log layout");
static_assert(sizeof(LoggingDummy) == 4, "dummy message layout");
static_assert(sizeof(ClientAction_CrashDumpData) == 4016, "crash dump data layout");
static_assert(sizeof(ClientAction_CrashDumpRequest) == 20, "crash dump request layout");
static_assert(sizeof(ClientAction_CrashDumpResponse) == 6, "crash dump response layout");
