// Listening socket of the connection manager's listening side.
#include "net/ListenSocket.h"

#include "framework/core/Strings.h"
#include "net/NetResults.h"

#include <utility>

ListenSocket::ListenSocket(int32_t port, AcceptCallback callback)
    : m_socket(INVALID_SOCKET), m_callback(std::move(callback)), m_port(port), m_closed(true)
{
}

ListenSocket::~ListenSocket()
{
    CloseListening();
}

void ListenSocket::CloseListening()
{
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_closed = true;
}

ErrorCode ListenSocket::Open(const char* address)
{
    if (m_socket != INVALID_SOCKET) {
        return ErrAlreadyConnected;
    }
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(m_port));
    local.sin_addr.s_addr = inet_addr(address);
    if (local.sin_addr.s_addr == INADDR_NONE) {
        return ErrHostNameFailure.WithDetail(FormatString("Not a dotted address: %s", address));
    }
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        return ErrFailedSocketCreation.WithDetail(FormatString("Socket creation failed: %d", WSAGetLastError()));
    }
    u_long nonBlocking = 1;
    int bound = sizeof(local);
    if (ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0 ||
        bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        listen(m_socket, SOMAXCONN) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &bound) != 0) {
        int error = WSAGetLastError();
        CloseListening();
        return ErrFailedSocketCreation.WithDetail(FormatString("Failed to listen: %d", error));
    }
    m_port = ntohs(local.sin_port);
    m_closed = false;
    return ResultSuccess;
}

void ListenSocket::Shutdown()
{
    // A listening socket has no sending side: closing it is what stops new connections.
    CloseListening();
    m_callback = nullptr;
}

ErrorCode ListenSocket::AcceptPending(std::vector<SOCKET>& accepted)
{
    if (m_socket == INVALID_SOCKET) {
        return ResultFailure.WithDetail("Not listening");
    }
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(m_socket, &readSet);
    timeval wait = {0, 1};
    int ready = select(0, &readSet, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) {
        return ResultFailure.WithDetail(FormatString("select() failed - %d", WSAGetLastError()));
    }
    if (ready == 0) {
        return ResultSuccess;
    }
    SOCKET socket = accept(m_socket, nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // The peer went away between the poll and the accept.
            return ResultSuccess;
        }
        CloseListening();
        return ResultFailure.WithDetail(FormatString("accept() failed - %d", error));
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        int error = WSAGetLastError();
        closesocket(socket);
        return ResultFailure.WithDetail(FormatString("Failed to set nonblocking: %d", error));
    }
    accepted.push_back(socket);
    return ResultSuccess;
}

void ListenSocket::OnAccepted(int32_t connectionId)
{
    if (m_callback) {
        m_callback(connectionId);
    }
}
