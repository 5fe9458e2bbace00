// Plain TCP stream over a non-blocking Winsock socket: resolve on Connect, connect when the
// throttle allows (or start open over an accepted socket), then send what is queued and take
// in what has arrived on every tick.
// Owned by the connection manager or by a TLS stream; logging thread only.
#pragma once

#include "net/NetStream.h"
#include "net/StreamBuffer.h"

#include <vector>

namespace CKest {

class SocketStream : public NetStream {
public:
    // An outgoing stream: no socket, idle until Connect.
    SocketStream();
    // A stream over an accepted, non-blocking socket, open from the start; it owns the socket.
    explicit SocketStream(SOCKET accepted);
    ~SocketStream() override;

    ErrorCode Connect(const char* host, int32_t port) override;
    SOCKET GetSocket() const override { return m_socket; }
    ErrorCode Tick(const fd_set& readSet, const fd_set& writeSet, const fd_set& exceptSet,
                   NetStreamState& state) override;
    size_t Read(uint8_t* buffer, size_t capacity) override;
    bool Write(const uint8_t* data, size_t length) override;
    bool Shutdown() override;
    bool CloseSocket() override;
    void SetCompression(bool on) override;
    size_t PendingSendBytes() const override { return m_sendBuffer.size(); }
    bool CloseHandedOver() const override;
    // How many more bytes Write takes now.
    size_t SendRoom() const { return kStreamSendLimit - PendingSendBytes(); }

    ErrorCode IssueConnect();

private:
    enum InternalState : int32_t {
        kResolved = 1,
        kConnecting = 2,
        kOpen = 3,
        kSendShut = 4,
        kIdle = 5,
    };

    ErrorCode TickOpen(const fd_set& writeSet, NetStreamState& state);
    ErrorCode Receive(NetStreamState& state);
    ErrorCode CloseWith(const ErrorCode& result, NetStreamState& state);

    SOCKET m_socket;
    int32_t m_state;
    sockaddr_in m_peer;
    // Unsent bytes only: what a send takes leaves the front at once.
    std::vector<uint8_t> m_sendBuffer;
    bool m_shutdownPending;
    StreamBuffer m_receiveBuffer;
};

}  // namespace CKest
