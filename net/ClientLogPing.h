// The logging thread's connection keeper: one connection to the logging server through a
// client socket, a few retries of a failed attempt, and the sending of queued records as
// client-action messages. Logging thread only.
#pragma once

#include "framework/core/DateTime.h"
#include "net/ClientSocket.h"
#include "net/LoggingMessages.h"

#include <cstdint>
#include <memory>
#include <string>

class ClientLogPing;

// Process-wide: the logging connection goes without TLS (to the configured port) while it is
// set. The launcher never sets it; set it before the logging thread starts.
extern bool g_logTlsDisabled;

// A connection to one server.
class IConnectionToServer {
public:
    enum State : int32_t {
        kNone = 0,
        kConnecting = 1,
        kAccepted = 2,
        kDisconnected = 3,
        kFailed = 4,
    };

    virtual ~IConnectionToServer() = default;
    virtual void Connect(const char* host, int32_t port) = 0;
    virtual void Send(const CKest::Message& message) = 0;
    virtual void Update() = 0;
    // True when there is no live connection.
    virtual bool Poll() = 0;
    virtual void Disconnect() = 0;
    virtual int32_t GetState() = 0;
    virtual TimeSpan GetPing() = 0;
    // Bytes handed in and not yet given to the socket.
    virtual size_t PendingSendBytes() = 0;

protected:
    IConnectionToServer() = default;
};

// Owns one client socket; connects with TLS when useTls is 1 (and g_logTlsDisabled is clear),
// with the port rule and argument given, whatever port the caller asks for.
template <typename Socket, int useTls, int portRule, int portArgument>
class SocketWrapper : public IConnectionToServer {
public:
    ~SocketWrapper() override = default;
    void Connect(const char* host, int32_t port) override
    {
        m_socket->Connect(host, port, useTls != 0 && !g_logTlsDisabled, portRule, portArgument);
    }
    void Send(const CKest::Message& message) override { m_socket->Send(message); }
    void Update() override { m_socket->Update(); }
    bool Poll() override { return m_socket->Update(); }
    void Disconnect() override { m_socket->Disconnect(); }
    int32_t GetState() override
    {
        int32_t state = m_socket->GetState();
        return state >= kConnecting && state <= kFailed ? state : kNone;
    }
    TimeSpan GetPing() override { return TimeSpan(); }
    size_t PendingSendBytes() override;

protected:
    explicit SocketWrapper(Socket* socket) : m_socket(socket) {}

    std::unique_ptr<Socket> m_socket;
};

// The logging connection's socket: tells its owner of acceptance and of the end.
class ClientLogPingSocket : public ClientSocket, public IClientInterface {
public:
    ClientLogPingSocket(const IProtocol* protocol, ClientLogPing* owner);

    void HandleAccepted() override;
    void HandleConnectFailed() override;
    void HandleDisconnected() override;
    IClientInterface* GetClientInterface() override { return this; }

    void OnMessages(uint32_t protocolId, const MessageBatch& batch) override;

private:
    ClientLogPing* m_owner;
};

class ClientLogPingWrapper : public SocketWrapper<ClientLogPingSocket, 1, 2, 443> {
public:
    explicit ClientLogPingWrapper(ClientLogPing* owner);
};

class ClientLogPing {
public:
    enum State : int32_t {
        kIdle = 0,
        kConnecting = 1,
        kConnected = 2,
        kFinished = 3,
    };

    // One queued record; the texts always end in a terminator.
    struct LogMessage {
        LogMessage();
        LogMessage(const LogMessage& other);
        LogMessage& operator=(const LogMessage& other);

        uint32_t userId;
        u128 uniqueId;
        char text[kClientActionTextSize];
        char detail[kClientActionDetailSize];
        uint64_t loggedAt;
        uint64_t eventTime;
    };

    using CrashDumpCallback = void (*)(ClientLogPing&);

    // The host is kept whole, however long.
    ClientLogPing(int32_t maximumRetries, int32_t retryIntervalSeconds, const std::string& host, int32_t port);
    ~ClientLogPing();
    ClientLogPing(const ClientLogPing&) = delete;
    ClientLogPing& operator=(const ClientLogPing&) = delete;

    void Connect();
    void Update();
    void SendLog(const LogMessage& record);

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    // True while a connection attempt is under way or the server accepted the version.
    bool IsAttemptLive();
    // Bytes of sent records not yet handed to the socket.
    size_t PendingSendBytes() { return m_connection->PendingSendBytes(); }
    void Disconnect() { m_connection->Disconnect(); }
    CrashDumpCallback GetCrashDumpCallback() const { return m_crashDumpCallback; }
    const std::string& GetHost() const { return m_host; }

private:
    std::unique_ptr<IConnectionToServer> m_connection;
    int32_t m_retryCount;
    int32_t m_maximumRetries;
    int32_t m_retryIntervalSeconds;
    DateTime m_lastAttempt;
    int32_t m_state;
    CrashDumpCallback m_crashDumpCallback;
    std::string m_host;
    int32_t m_port;
};
