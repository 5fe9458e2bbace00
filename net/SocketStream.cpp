// Plain TCP stream: resolve, throttled connect, send and receive per tick.
#include "net/SocketStream.h"

#include "framework/core/Strings.h"
#include "net/ConnectThrottle.h"
#include "net/HostName.h"
#include "net/NetResults.h"

#include <cstring>
#include <string>

namespace CKest {

namespace {

// Drives one non-blocking TCP connection through a small state machine that advances once per
// Tick. Connect only resolves the peer; a later Tick starts the connection when the throttle
// allows it, and a tick after that sees it open. From then on each tick sends from the queue
// filled by Write and receives into the buffer emptied by Read. Failures and the peer's end set
// the state to idle but leave the socket to the next Tick, which closes it. Shutdown lets queued
// bytes out before the sending side is shut.
constexpr size_t kSendChunk = 65536;
constexpr size_t kReceiveChunk = 16384;

// Neither code counts as a failure: a connect counts as started, a send keeps its bytes queued,
// and a receive ends for this tick.
bool WouldBlock(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

// Gives only the number for the error text. A result of 0 does not mean the socket is healthy,
// because a failed query gives 0 too; Tick judges by the exception bit itself.
int PendingSocketError(SOCKET socket, const fd_set& exceptSet)
{
    // Winsock's FD_ISSET takes a non-const set, hence the cast; the set is only read.
    if (!FD_ISSET(socket, const_cast<fd_set*>(&exceptSet))) {
        return 0;
    }
    int error = 0;
    int size = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
        size != static_cast<int>(sizeof(error))) {
        return 0;
    }
    return error;
}

}  // namespace

SocketStream::SocketStream()
    : m_socket(INVALID_SOCKET), m_state(kIdle), m_peer(), m_shutdownPending(false)
{
}

SocketStream::SocketStream(SOCKET accepted)
    : m_socket(accepted), m_state(kOpen), m_peer(), m_shutdownPending(false)
{
}

// Bytes still in m_sendBuffer are not sent here. An owner who needs them delivered calls Shutdown
// and ticks until CloseHandedOver is true.
SocketStream::~SocketStream()
{
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
    }
}

ErrorCode SocketStream::Connect(const char* host, int32_t port)
{
    // A stream over an accepted socket starts as kOpen, so it is refused here as well.
    if (m_state != kIdle) {
        return ErrAlreadyConnected;
    }
    if (m_socket == INVALID_SOCKET) {
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_socket == INVALID_SOCKET) {
            return ErrFailedSocketCreation.WithDetail(
                FormatString("Socket creation failed: %d", WSAGetLastError()));
        }
        u_long nonBlocking = 1;
        if (ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0) {
            return ErrFailedSocketCreation.WithDetail(
                FormatString("Failed to set nonblocking: %d", WSAGetLastError()));
        }
    }
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr.s_addr = inet_addr(host);
    // Dotted addresses are done at this point; anything else goes to gethostbyname, which waits
    // for its answer, so Connect can block although the socket does not.
    if (peer.sin_addr.s_addr == INADDR_NONE) {
        // A name of a shape no resolver accepts is refused without a query.
        if (!IsLookupableHostName(host)) {
            return ErrHostNameFailure.WithDetail(
                FormatString("Failed to look up name: %d", WSAHOST_NOT_FOUND));
        }
        const hostent* entry = gethostbyname(host);
        // Only the first address is used, and its length must be exactly that of sin_addr, since
        // the memcpy below copies that many bytes. The entry belongs to Winsock and must not be
        // freed.
        if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
            entry->h_length != static_cast<int>(sizeof(peer.sin_addr))) {
            return ErrHostNameFailure.WithDetail(
                FormatString("Failed to look up name: %d", WSAGetLastError()));
        }
        memcpy(&peer.sin_addr, entry->h_addr_list[0], sizeof(peer.sin_addr));
    }
    m_peer = peer;
    m_state = kResolved;
    return ResultSuccess;
}

// Only starts the attempt and leaves m_state alone. On a non-blocking socket the usual answer is
// WSAEWOULDBLOCK, and the outcome shows up in the select sets of a later tick.
ErrorCode SocketStream::IssueConnect()
{
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&m_peer), sizeof(m_peer)) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (!WouldBlock(error)) {
            return ErrConnectionFailed.WithDetail(FormatString("Failed to connect: %d", error));
        }
    }
    return ResultSuccess;
}

ErrorCode SocketStream::Tick(const fd_set& readSet, const fd_set& writeSet, const fd_set& exceptSet,
                             NetStreamState& state)
{
    // This is the second half of CloseWith: the tick after a failure or the peer's end releases
    // the socket. A stream that was never connected also reports closed here.
    if (m_state == kIdle) {
        CloseSocket();
        state = kStreamClosed;
        return ResultSuccess;
    }
    // CloseSocket does not change m_state, so a stream closed from outside while not idle ends up
    // here.
    if (m_socket == INVALID_SOCKET) {
        return ErrFailedSocketCreation;
    }
    int pendingError = PendingSocketError(m_socket, exceptSet);
    bool exception = FD_ISSET(m_socket, const_cast<fd_set*>(&exceptSet)) != 0;
    switch (m_state) {
    case kResolved: {
        state = kStreamInProgress;
        DateTime now = DateTime::Now();
        // A held-back attempt stays in kResolved and reports progress, so the next tick asks
        // again.
        if (!ConnectAllowed(now)) {
            return ResultSuccess;
        }
        ErrorCode result = IssueConnect();
        if (result.IsFailure()) {
            return result;
        }
        // Set only once an attempt has really started; a throttled tick leaves the time as it was.
        LastConnectTime = now;
        m_state = kConnecting;
        return ResultSuccess;
    }
    case kConnecting:
        state = kStreamInProgress;
        // Winsock reports a failed non-blocking connect in the exception set and a successful one
        // in the write set, so both are looked at.
        if (exception) {
            LastRefusalTime = DateTime::Now();
            return CloseWith(ErrConnectionFailed.WithDetail(
                                 FormatString("connection refused (err=%d)", pendingError)),
                             state);
        }
        if (FD_ISSET(m_socket, const_cast<fd_set*>(&writeSet))) {
            m_state = kOpen;
            state = kStreamOpen;
        }
        return ResultSuccess;
    case kOpen:
    case kSendShut:
        state = kStreamOpen;
        if (exception) {
            return CloseWith(ErrConnectionClosed.WithDetail(
                                 FormatString("exception bit set (err=%d)", pendingError)),
                             state);
        }
        // Read turns a failed inflation into 0 bytes, which looks like having no data. The failure
        // reaches the caller here, on the next tick.
        if (m_receiveBuffer.InflateError() != 0) {
            return CloseWith(ErrConnectionClosed.WithDetail(
                                 FormatString("inflate failed: %d", m_receiveBuffer.InflateError())),
                             state);
        }
        return TickOpen(writeSet, state);
    default:
        return ResultFailure.WithDetail("Internal state failure");
    }
}

ErrorCode SocketStream::TickOpen(const fd_set& writeSet, NetStreamState& state)
{
    size_t pending = PendingSendBytes();
    if (pending > 0 && FD_ISSET(m_socket, const_cast<fd_set*>(&writeSet))) {
        // With 70000 bytes queued, one tick offers 65536 and leaves at least 4464 for later ticks.
        int chunk = static_cast<int>(pending < kSendChunk ? pending : kSendChunk);
        int sent = send(m_socket, reinterpret_cast<const char*>(m_sendBuffer.data()), chunk, 0);
        if (sent == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (!WouldBlock(error)) {
                return CloseWith(ErrConnectionClosed.WithDetail(FormatString("send failed: %d", error)), state);
            }
        } else {
            // A send may take fewer bytes than offered; the rest moves to the front and keeps its
            // order.
            m_sendBuffer.erase(m_sendBuffer.begin(), m_sendBuffer.begin() + sent);
        }
    }
    // Checked after the send, so the tick that hands over the last byte also shuts the sending
    // side. Receiving goes on.
    if (m_shutdownPending && PendingSendBytes() == 0) {
        m_shutdownPending = false;
        shutdown(m_socket, SD_SEND);
    }
    return Receive(state);
}

ErrorCode SocketStream::Receive(NetStreamState& state)
{
    // At most kStreamReadLimit bytes per tick, and none while that much waits unread: a
    // flooding peer waits in its own socket buffer instead of in ours.
    size_t room = kStreamReadLimit > m_receiveBuffer.Buffered() ? kStreamReadLimit - m_receiveBuffer.Buffered() : 0;
    size_t received = 0;
    uint8_t area[kReceiveChunk];
    // With no room the loop is skipped, so the peer's end also goes unnoticed until Read has
    // drained something.
    while (received < room) {
        // A room of 20000 is read as 16384 and then at most 3616, so the limit is never passed.
        size_t want = room - received < sizeof(area) ? room - received : sizeof(area);
        int count = recv(m_socket, reinterpret_cast<char*>(area), static_cast<int>(want), 0);
        if (count == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (WouldBlock(error)) {
                return ResultSuccess;
            }
            return CloseWith(ErrConnectionClosed.WithDetail(FormatString("recv failed: %d", error)), state);
        }
        if (count == 0) {
            // The end is held back when this tick brought data. The next recv returns 0 again and
            // reports it then, so the caller sees the data while the stream is still open.
            if (received > 0) {
                return ResultSuccess;
            }
            // The peer's end is a success only after our own Shutdown; otherwise it is an error.
            bool orderly = m_state == kSendShut;
            m_state = kIdle;
            state = kStreamClosed;
            return orderly ? ResultSuccess : ErrConnectionClosed.WithDetail("peer closed connection");
        }
        m_receiveBuffer.Append(area, static_cast<size_t>(count), true);
        received += static_cast<size_t>(count);
    }
    return ResultSuccess;
}

// The socket stays open until the next Tick, so bytes already received can still be fetched with
// Read in between.
ErrorCode SocketStream::CloseWith(const ErrorCode& result, NetStreamState& state)
{
    m_state = kIdle;
    state = kStreamClosed;
    return result;
}

size_t SocketStream::Read(uint8_t* buffer, size_t capacity)
{
    if (m_socket == INVALID_SOCKET) {
        return 0;
    }
    int32_t count = m_receiveBuffer.Read(buffer, capacity);
    return count < 0 ? 0 : static_cast<size_t>(count);
}

bool SocketStream::Write(const uint8_t* data, size_t length)
{
    // All or nothing: a write that would pass the limit queues none of its bytes. SendRoom relies
    // on the queue never exceeding kStreamSendLimit. Bytes written before the connection opens
    // wait in the queue.
    if (m_socket == INVALID_SOCKET || PendingSendBytes() + length > kStreamSendLimit) {
        return false;
    }
    m_sendBuffer.insert(m_sendBuffer.end(), data, data + length);
    return true;
}

bool SocketStream::Shutdown()
{
    if (m_socket == INVALID_SOCKET) {
        return false;
    }
    // Bytes still queued leave first; the sending side is shut once they are handed over.
    if (m_state == kOpen || m_state == kSendShut) {
        m_state = kSendShut;
        // With an empty queue there is nothing to wait for, and the shutdown happens right away
        // below.
        if (PendingSendBytes() > 0) {
            m_shutdownPending = true;
            return true;
        }
    }
    return shutdown(m_socket, SD_SEND) == 0;
}

bool SocketStream::CloseSocket()
{
    if (m_socket == INVALID_SOCKET) {
        return false;
    }
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    return true;
}

// True once no queued bytes hold up the close: the socket is gone, the stream is idle, or the
// sending side has been shut. It stays false while Shutdown still waits for the queue.
bool SocketStream::CloseHandedOver() const
{
    return m_socket == INVALID_SOCKET || m_state == kIdle || (m_state == kSendShut && !m_shutdownPending);
}

void SocketStream::SetCompression(bool on)
{
    m_receiveBuffer.SetMode(on ? kStreamBufferInflate : kStreamBufferPlain);
}

}  // namespace CKest
