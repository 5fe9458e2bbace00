// Control message layouts.
#include "net/ControlMessages.h"

#include <cstring>

// Sets up handshakes with fixed type and length, body zeroed.
const char g_handshakeName[] = "";

HandshakeMessage::HandshakeMessage() : CKest::Message(ControlHandshake, kHandshakeLength)
{
    ClearBody();
}
