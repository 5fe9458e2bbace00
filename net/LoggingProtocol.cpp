// Static descriptors of the logging-server messages and their element structs, and the
// logging-server protocol class.
#include "net/LoggingProtocol.h"

#include "net/LoggingMessages.h"

#include <new>

namespace {

// Describes the logging messages as data and creates them by type number. Layout functions give
// each struct's size and fields, the protocol descriptor maps message types to those layouts, and
// LoggingServerMessageProtocol hands the descriptor out and constructs messages in place.
// Descriptors are built on first use and then shared. Sizes and offsets are literals that have to
// follow the packed structs in LoggingMessages.h, so a change to a struct there must be repeated
// here, or the description no longer matches the bytes sent.
constexpr uint32_t kLoggingProtocolId = 0x3f80898d;
constexpr u128 kLoggingVersionId = {{0xeefaf2dd, 0x985d9020, 0xad99f767, 0xe8160ff8}};

// Each call returns the same static object, and that identity matters: BuildDescriptorMessages
// recognises nested structs by pointer, so a layout used by several fields is described once. The
// single field covers 4 values of 4 bytes, 16 in all.
StructDescriptorPtr U128Layout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x9014f341, 0x804a094e, 0xef39d7a5, 0x7635795a}}, "u128", 16,
        {MakeField(FieldKindU32, "4269e825060e", 0, 4)});
    return d;
}

StructDescriptorPtr ClientActionMessageLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0xcd5c8a13, 0xaa852e33, 0x72e50905, 0x04676505}}, "ClientActionMessage", 101,
        {MakeField(FieldKindChar, "983cc1f95963", 0, 101)});
    return d;
}

StructDescriptorPtr ClientActionMessageDetailLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x39d77674, 0xf41cc11e, 0x0871220a, 0xc6f9bb36}}, "ClientActionMessageDetail", 256,
        {MakeField(FieldKindChar, "983cc1f95963", 0, 256)});
    return d;
}

StructDescriptorPtr PackedTimeLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x8bc5e355, 0xcb1902d6, 0x014a1fa1, 0x5f6a7fdb}}, "PackedTime", 8,
        {MakeField(FieldKindU64, "1d389afd4276", 0, 1)});
    return d;
}

StructDescriptorPtr ClientActionLogLayout()
{
    // Offsets count from the start of the message, so the first field follows the 4-byte header.
    // The text takes 24 to 124 and the detail 125 to 380; bytes 381 to 383 have no field, and the
    // two times at 384 and 392 end at 400.
    static const StructDescriptorPtr d = MakeStruct(
        {{0xcc9f4a20, 0x1b6d897a, 0xf6242ce5, 0x186358e5}}, "ClientActionLog", 400,
        {MakeField(FieldKindU32, "a8e74c981c63", 4, 1),
         MakeField(FieldKindStruct, "e85a3c5bbdd9", 8, 1, U128Layout()),
         MakeField(FieldKindStruct, "dcb8afc539c0", 24, 1, ClientActionMessageLayout()),
         MakeField(FieldKindStruct, "53a221bc522b", 125, 1, ClientActionMessageDetailLayout()),
         MakeField(FieldKindStruct, "81965d74ca4e", 384, 1, PackedTimeLayout()),
         MakeField(FieldKindStruct, "1f3d0c5728b4", 392, 1, PackedTimeLayout())});
    return d;
}

StructDescriptorPtr LoggingDummyLayout()
{
    // No fields, as the size is the header alone; the type still needs a descriptor to be listed.
    static const StructDescriptorPtr d = MakeStruct(
        {{0xfd21b338, 0x70a24da1, 0xfb83fc66, 0x20f4ca7c}}, "loggingdummy", 4, {});
    return d;
}

StructDescriptorPtr CrashDumpDataLayout()
{
    // Three numbers after the header bring the data to offset 16, and 16 + 4000 gives 4016.
    static const StructDescriptorPtr d = MakeStruct(
        {{0xa07b75a3, 0x80ea289d, 0xe1b30156, 0x2ca93054}}, "ClientAction_CrashDumpData", 4016,
        {MakeField(FieldKindU32, "a8e74c981c63", 4, 1),
         MakeField(FieldKindU32, "4370dd21d80e", 8, 1),
         MakeField(FieldKindU32, "7276b20feff2", 12, 1),
         MakeField(FieldKindChar, "d64294e37598", 16, 4000)});
    return d;
}

StructDescriptorPtr CrashDumpRequestLayout()
{
    static const StructDescriptorPtr d = MakeStruct(
        {{0x8576f5b0, 0xa09e65f8, 0x6a83e53f, 0xba3446b3}}, "ClientAction_CrashDumpRequest", 20,
        {MakeField(FieldKindU32, "a8e74c981c63", 4, 1),
         MakeField(FieldKindU32, "7276b20feff2", 8, 1),
         MakeField(FieldKindStruct, "dbc7c865063e", 12, 1, PackedTimeLayout())});
    return d;
}

StructDescriptorPtr CrashDumpResponseLayout()
{
    // Byte 5 is counted in the size but has no field, since it carries nothing.
    static const StructDescriptorPtr d = MakeStruct(
        {{0x9481a5da, 0x247f47d2, 0x77edb12f, 0x5bf6122b}}, "ClientAction_CrashDumpResponse", 6,
        {MakeField(FieldKindBool, "9ddd78f53c78", 4, 1)});
    return d;
}

} // namespace

const ProtocolDescriptor& GetLoggingProtocolDescriptor()
{
    // A new message type needs an entry here and a case in PrepareOwnMessage. The numbers may have
    // gaps: 7 to 9 are absent.
    static const ProtocolDescriptor d{
        kLoggingVersionId,
        {{ClientActionLogType, ClientActionLogLayout()},
         {LoggingDummyType, LoggingDummyLayout()},
         {ClientActionCrashDumpDataType, CrashDumpDataLayout()},
         {ClientActionCrashDumpRequestType, CrashDumpRequestLayout()},
         {ClientActionCrashDumpResponseType, CrashDumpResponseLayout()}}};
    return d;
}

LoggingServerMessageProtocol& GetLoggingServerMessageProtocol()
{
    static LoggingServerMessageProtocol protocol;
    return protocol;
}

const ProtocolDescriptor& LoggingServerMessageProtocol::GetProtocolDescriptor() const
{
    return GetLoggingProtocolDescriptor();
}

uint32_t LoggingServerMessageProtocol::GetProtocolID() const
{
    return kLoggingProtocolId;
}

int32_t LoggingServerMessageProtocol::GetMaxMessageType() const
{
    // Has to remain the highest type number, now 12; adding a type 13 means changing this line.
    return ClientActionCrashDumpResponseType;
}

std::string LoggingServerMessageProtocol::GetProtocolName() const
{
    return "LoggingServerMessage";
}

std::unique_ptr<ProtocolRegistry>& LoggingServerMessageProtocol::Registry() const
{
    // Starts out null and is shared by all objects of the class. The method is const, yet the
    // reference lets the caller set the pointer.
    static std::unique_ptr<ProtocolRegistry> registry;
    return registry;
}

bool LoggingServerMessageProtocol::PrepareOwnMessage(int32_t type,
                                                     CKest::MessageArea& output) const
{
    // The message is constructed directly in the caller's area, which must hold the largest one,
    // 4016 bytes; nothing is allocated. An unlisted type, such as 7, returns false and leaves the
    // area untouched.
    switch (type) {
    case ClientActionLogType:
        new (output.bytes) ClientActionLog();
        return true;
    case LoggingDummyType:
        new (output.bytes) LoggingDummy();
        return true;
    case ClientActionCrashDumpDataType:
        new (output.bytes) ClientAction_CrashDumpData();
        return true;
    case ClientActionCrashDumpRequestType:
        new (output.bytes) ClientAction_CrashDumpRequest();
        return true;
    case ClientActionCrashDumpResponseType:
        new (output.bytes) ClientAction_CrashDumpResponse();
        return true;
    default:
        return false;
    }
}
