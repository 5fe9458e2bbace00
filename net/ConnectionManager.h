// The process-wide table of framed-message connections (g_connectionManager): clients get a
// connection id, the logging thread ticks the table about every 100 ms, events reach each
// connection's owner from inside the tick (or Close); listeners, when any are added, accept
// connections in the same tick. Created and deleted on the logging thread by InitNetwork and
// ShutdownNetwork.
#pragma once

#include "framework/core/DateTime.h"
#include "framework/core/ErrorCode.h"
#include "framework/core/Mutex.h"
#include "net/ListenSocket.h"
#include "net/Message.h"
#include "net/NetStream.h"
#include "net/SocketCallback.h"
#include "net/SocketSetBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

inline constexpr size_t kConnectionReceiveBufferSize = 32768;

struct ConnectionEntry {
    bool open = false;
    bool closed = false;
    bool notified = false;
    // Closed by its owner while open: kept until its stream reports closed or drainUntil passes,
    // so the close notify and the last bytes still leave.
    bool draining = false;
    DateTime drainUntil;
    std::string name;
    std::shared_ptr<CKest::NetStream> stream;
    std::unique_ptr<uint8_t[]> receiveBuffer;
    size_t fill = 0;
    CKest::SocketCallback* owner = nullptr;
};

class ConnectionManager {
public:
    ConnectionManager();
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    ErrorCode Init();
    // Port rule 1 adds the port argument to the port, 2 replaces the port by it (TLS only).
    // The connection id, 0 on failure.
    int32_t Connect(const char* host, int32_t port, bool useTls, int32_t portRule, int32_t portArgument,
                    CKest::SocketCallback* owner);
    bool Close(int32_t id);
    // The listening side (the launcher creates no listener): a listener is polled on every
    // tick; the id of each connection it accepts goes to its callback. The listener's id.
    int32_t AddListener(const std::shared_ptr<ListenSocket>& listener);
    // An entry named "Listen:<port>" over an open stream on the accepted socket, with no owner;
    // the manager owns the socket from here on (closing it when it adds nothing). The
    // connection id, 0 once closing.
    int32_t AddAcceptedSocket(SOCKET socket, int32_t port);
    void CloseAll();
    bool Exists(int32_t id);
    bool IsOpen(int32_t id);
    bool EnableCompression(int32_t id);
    bool Send(int32_t id, const CKest::Message& message);
    bool Receive(int32_t id, std::shared_ptr<CKest::Message>& message);
    ErrorCode Tick();

    // Bytes accepted for sending on the connection and not yet handed to its socket; 0 for an
    // id that is not in the table.
    size_t PendingSendBytes(int32_t id);
    // True while a connection closed by its owner still finishes its orderly close.
    bool HasDrainingConnections();
    // True while such a connection has not yet handed its close to the socket.
    bool HasUnsentCloses();

    // Time a connection closed by its owner gets for its orderly close.
    static const TimeSpan kDrainLimit;

private:
    void FillReceiveBuffer(ConnectionEntry& entry);
    void CloseEntry(ConnectionEntry& entry);
    void NotifyEnd(ConnectionEntry& entry);
    ConnectionEntry* Find(int32_t id);
    void AcceptPending();

    std::map<int32_t, ConnectionEntry> m_connections;
    std::map<int32_t, std::shared_ptr<ListenSocket>> m_listeners;
    int32_t m_nextId;
    int32_t m_nextListenerId;
    bool m_initialised;
    SocketSetBuffer m_socketSets;
    Mutex m_lock;
    bool m_closing;
};

extern ConnectionManager* g_connectionManager;

void InitNetwork();
void ShutdownNetwork();
void PumpNetwork();
