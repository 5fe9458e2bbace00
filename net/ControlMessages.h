// Control messages of the connection layer (negative message types), spoken by every server
// of this family whatever its protocol. Wire layouts, little-endian and packed.
#pragma once

#include "net/Message.h"
#include "net/TypeDescriptor.h"

#include <cstdint>

enum ControlMessageType : int16_t {
    ControlHandshake = -1,
    ControlEcho = -2,
    ControlKeepAlive = -5,
    ControlVersionStatus = -6,
};

enum HandshakeFlags : uint32_t {
    HandshakeZlibStream = 1,   // the server's byte stream is zlib-compressed
    HandshakeReserved = 2,     // remembered and answered only
    HandshakeRleBodies = 4,    // the server wants run-length coded bodies
    HandshakeClientReply = 8,  // set in every client reply
};

enum VersionStatus : uint8_t {
    VersionAccepted = 0,
    VersionUnsupported = 1,
    VersionDescribe = 2,
};

inline constexpr uint16_t kHandshakeLength = 168;
inline constexpr size_t kHandshakeNameSize = 128;

#pragma pack(push, 1)
// The server's hello and the client's reply share this layout.
struct HandshakeMessage : CKest::Message {
    HandshakeMessage();

    uint32_t proof;
    u128 versionId;
    uint32_t protocolId;
    uint32_t flags;
    uint32_t one;
    char name[kHandshakeNameSize];
    uint8_t nameEnd;
    uint8_t unused[3];
};

struct VersionStatusMessage : CKest::Message {
    uint8_t status;
};
#pragma pack(pop)

static_assert(sizeof(HandshakeMessage) == kHandshakeLength, "handshake layout");
static_assert(sizeof(VersionStatusMessage) == 5, "version status layout");

// Offsets at which the client reads a received hello.
inline constexpr size_t kHelloVersionOffset = 8;
inline constexpr size_t kHelloFlagsOffset = 28;

// The client name sent in the handshake reply; empty.
extern const char g_handshakeName[];
