// The connection manager's listening side: a listening TCP socket polled on every tick, each
// pending connection accepted and handed to the manager, whose new connection id goes to the
// accept callback. Nothing in the launcher creates one. Owned by the manager's listener table
// (shared); logging thread only.
#pragma once

#include "framework/core/ErrorCode.h"

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <vector>

class ListenSocket {
public:
    using AcceptCallback = std::function<void(int32_t connectionId)>;

    // Port 0 lets the system choose one; Open reads it back.
    ListenSocket(int32_t port, AcceptCallback callback);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Binds to the dotted address and listens, non-blocking.
    ErrorCode Open(const char* address);
    // Stops accepting: the socket is closed, the callback cleared.
    void Shutdown();
    // Polls the listening socket (zero seconds, 1 microsecond) and accepts one pending
    // connection, non-blocking, into accepted; the caller owns what it gets. A failed accept
    // closes the listening socket.
    ErrorCode AcceptPending(std::vector<SOCKET>& accepted);
    // Tells the callback of a connection added for this listener.
    void OnAccepted(int32_t connectionId);

    int32_t GetPort() const { return m_port; }
    bool IsClosed() const { return m_closed; }

private:
    void CloseListening();

    SOCKET m_socket;
    AcceptCallback m_callback;
    int32_t m_port;
    bool m_closed;
};
