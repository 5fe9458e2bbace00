// The abstract polled byte stream of the logging connection: a socket stream or a TLS
// stream over one. Owned by the connection manager; used on the logging thread only.
#pragma once

#include "framework/core/ErrorCode.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

namespace CKest {

enum NetStreamState : int32_t {
    kStreamInProgress = 0,
    kStreamOpen = 1,
    kStreamClosing = 2,
    kStreamClosed = 3,
};

// Bytes a stream takes in per tick, and how much it keeps unread before it stops reading.
inline constexpr size_t kStreamReadLimit = 65536;
// Unsent bytes past which Write refuses more.
inline constexpr size_t kStreamSendLimit = 262144;

class NetStream {
public:
    virtual ~NetStream() = default;
    // Starts a connection; the host is resolved now, the connect happens on a later tick.
    virtual ErrorCode Connect(const char* host, int32_t port) = 0;
    // The socket, or INVALID_SOCKET.
    virtual SOCKET GetSocket() const = 0;
    // Advances the stream after a select() poll and reports its state.
    virtual ErrorCode Tick(const fd_set& readSet, const fd_set& writeSet, const fd_set& exceptSet,
                           NetStreamState& state) = 0;
    virtual size_t Read(uint8_t* buffer, size_t capacity) = 0;
    virtual bool Write(const uint8_t* data, size_t length) = 0;
    // Begins an orderly close.
    virtual bool Shutdown() = 0;
    // Closes at once.
    virtual bool CloseSocket() = 0;
    // Inflates the received bytes from now on.
    virtual void SetCompression(bool on) = 0;
    // Bytes accepted by Write and not yet handed to the socket.
    virtual size_t PendingSendBytes() const = 0;
    // True once the orderly close begun by Shutdown has been handed to the socket (for TLS:
    // the close notify, then the end of the sending side), or the stream has ended.
    virtual bool CloseHandedOver() const = 0;

protected:
    NetStream() = default;
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;
};

}  // namespace CKest
