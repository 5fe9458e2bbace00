// The connection table and its tick.
#include "net/ConnectionManager.h"

#include "framework/core/Strings.h"
#include "net/FrameCutter.h"
#include "net/SSLStream.h"
#include "net/SocketStream.h"

#include <cstring>
#include <iterator>
#include <vector>

// Keeps framed-message connections in a table keyed by id and moves them forward from one polling
// tick. Tick selects over the sockets, lets each stream advance, turns state changes into owner
// callbacks and reads bytes into the entry's buffer, from which Receive cuts messages. Closing
// only marks an entry; Tick erases it once draining is over, so references to entries stay valid
// through callbacks. Methods hold m_lock while calling Find, which takes it again, and callbacks
// run under it too, so the lock has to be re-entrant.
ConnectionManager* g_connectionManager = nullptr;

const TimeSpan ConnectionManager::kDrainLimit = TimeSpan::FromParts(0, 0, 3, 0);

void InitNetwork()
{
    g_connectionManager = new ConnectionManager();
    g_connectionManager->Init();
}

void ShutdownNetwork()
{
    delete g_connectionManager;
    g_connectionManager = nullptr;
}

void PumpNetwork()
{
    if (g_connectionManager != nullptr) {
        g_connectionManager->Tick();
    }
}

ConnectionManager::ConnectionManager() : m_nextId(1), m_nextListenerId(1), m_initialised(false), m_closing(false)
{
}

ConnectionManager::~ConnectionManager()
{
    if (!m_closing) {
        CloseAll();
    }
    m_connections.clear();
    m_listeners.clear();
    if (m_initialised) {
        WSACleanup();
    }
}

ErrorCode ConnectionManager::Init()
{
    ScopedLock lock(m_lock);
    m_initialised = false;
    WSADATA data = {};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        return ResultFailure.WithDetail(FormatString("WSAStartup failed - %d", WSAGetLastError()));
    }
    // WSAStartup succeeded at this point, so the refusal has to balance it; m_initialised stays
    // false and the destructor does not clean up a second time.
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        return ResultFailure.WithDetail("Winsock version not supported");
    }
    m_initialised = true;
    return ResultSuccess;
}

ConnectionEntry* ConnectionManager::Find(int32_t id)
{
    ScopedLock lock(m_lock);
    auto found = m_connections.find(id);
    return found == m_connections.end() ? nullptr : &found->second;
}

int32_t ConnectionManager::Connect(const char* host, int32_t port, bool useTls, int32_t portRule,
                                   int32_t portArgument, CKest::SocketCallback* owner)
{
    ScopedLock lock(m_lock);
    if (m_closing) {
        return 0;
    }
    std::shared_ptr<CKest::NetStream> stream;
    // Port 1500 with argument 10 becomes 1510 under rule 1 and 10 under rule 2; another rule, or
    // no TLS, keeps 1500. The entry's name keeps the port as passed.
    int32_t streamPort = port;
    if (useTls) {
        stream = std::make_shared<CKest::SSLStream>();
        if (portRule == 1) {
            streamPort = port + portArgument;
        } else if (portRule == 2) {
            streamPort = portArgument;
        }
    } else {
        stream = std::make_shared<CKest::SocketStream>();
    }
    if (stream->Connect(host, streamPort).IsFailure()) {
        return 0;
    }
    // Numbered from 1 and only after the stream accepted the connect, so 0 stays free to mean
    // failure. The entry is not open yet; Tick sets that.
    int32_t id = m_nextId++;
    ConnectionEntry& entry = m_connections[id];
    entry.name = FormatString("%s:%d", host, port);
    entry.stream = stream;
    entry.receiveBuffer.reset(new uint8_t[kConnectionReceiveBufferSize]);
    entry.owner = owner;
    return id;
}

int32_t ConnectionManager::AddListener(const std::shared_ptr<ListenSocket>& listener)
{
    ScopedLock lock(m_lock);
    int32_t id = m_nextListenerId++;
    m_listeners[id] = listener;
    return id;
}

int32_t ConnectionManager::AddAcceptedSocket(SOCKET socket, int32_t port)
{
    ScopedLock lock(m_lock);
    std::shared_ptr<CKest::NetStream> stream = std::make_shared<CKest::SocketStream>(socket);
    if (m_closing) {
        return 0;
    }
    int32_t id = m_nextId++;
    ConnectionEntry& entry = m_connections[id];
    entry.name = FormatString("Listen:%d", port);
    entry.stream = stream;
    entry.receiveBuffer.reset(new uint8_t[kConnectionReceiveBufferSize]);
    return id;
}

void ConnectionManager::AcceptPending()
{
    for (auto item = m_listeners.begin(); item != m_listeners.end();) {
        std::shared_ptr<ListenSocket> listener = item->second;
        std::vector<SOCKET> accepted;
        if (!listener->IsClosed()) {
            listener->AcceptPending(accepted);
        }
        for (SOCKET socket : accepted) {
            int32_t id = AddAcceptedSocket(socket, listener->GetPort());
            if (id != 0) {
                listener->OnAccepted(id);
            }
        }
        item = listener->IsClosed() ? m_listeners.erase(item) : std::next(item);
    }
}

void ConnectionManager::CloseEntry(ConnectionEntry& entry)
{
    // An entry that is not open skips all this: no callback and no drain, so the next successful
    // Tick erases it.
    if (entry.open && !entry.closed) {
        entry.stream->Shutdown();
        entry.draining = true;
        entry.drainUntil = DateTime::Add(DateTime::Now(), kDrainLimit);
        if (entry.owner != nullptr && !entry.notified) {
            // Set before the call, so an owner that calls Close from OnDisconnected is not
            // notified again.
            entry.notified = true;
            entry.owner->OnDisconnected();
        }
    }
    // A draining entry may outlive its owner, so no later tick may reach the pointer.
    entry.owner = nullptr;
    entry.closed = true;
}

bool ConnectionManager::Close(int32_t id)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    if (entry == nullptr) {
        return false;
    }
    CloseEntry(*entry);
    return true;
}

void ConnectionManager::CloseAll()
{
    ScopedLock lock(m_lock);
    m_closing = true;
    for (auto& item : m_connections) {
        CloseEntry(item.second);
    }
    for (auto& item : m_listeners) {
        item.second->Shutdown();
    }
}

bool ConnectionManager::Exists(int32_t id)
{
    return Find(id) != nullptr;
}

bool ConnectionManager::IsOpen(int32_t id)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    return entry != nullptr && entry->open;
}

bool ConnectionManager::EnableCompression(int32_t id)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    // Bytes already buffered left the stream before the switch, so the change is accepted only
    // while the buffer is empty.
    if (entry == nullptr || entry->fill != 0) {
        return false;
    }
    entry->stream->SetCompression(true);
    return true;
}

bool ConnectionManager::Send(int32_t id, const CKest::Message& message)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    return entry != nullptr && entry->stream->Write(message.Bytes(), message.GetLength());
}

bool ConnectionManager::Receive(int32_t id, std::shared_ptr<CKest::Message>& message)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    if (entry == nullptr) {
        return false;
    }
    FrameResult result = CutFrame(entry->receiveBuffer.get(), entry->fill, message);
    if (result == FrameResult::Invalid) {
        entry->stream->CloseSocket();
        return false;
    }
    if (result == FrameResult::Incomplete) {
        return false;
    }
    FillReceiveBuffer(*entry);
    return true;
}

void ConnectionManager::FillReceiveBuffer(ConnectionEntry& entry)
{
    // A full buffer leaves further bytes waiting in the stream. That cannot stall the connection:
    // 32768 bytes hold eight messages of the 4096-byte maximum, so CutFrame always has enough to
    // decide on the first one.
    if (entry.fill < kConnectionReceiveBufferSize) {
        entry.fill += entry.stream->Read(entry.receiveBuffer.get() + entry.fill,
                                         kConnectionReceiveBufferSize - entry.fill);
    }
}

size_t ConnectionManager::PendingSendBytes(int32_t id)
{
    ScopedLock lock(m_lock);
    ConnectionEntry* entry = Find(id);
    return entry == nullptr ? 0 : entry->stream->PendingSendBytes();
}

bool ConnectionManager::HasDrainingConnections()
{
    ScopedLock lock(m_lock);
    for (const auto& item : m_connections) {
        if (item.second.draining) {
            return true;
        }
    }
    return false;
}

bool ConnectionManager::HasUnsentCloses()
{
    ScopedLock lock(m_lock);
    for (const auto& item : m_connections) {
        if (item.second.draining && !item.second.stream->CloseHandedOver()) {
            return true;
        }
    }
    return false;
}

void ConnectionManager::NotifyEnd(ConnectionEntry& entry)
{
    if (entry.owner != nullptr && !entry.notified) {
        entry.notified = true;
        if (entry.open) {
            entry.owner->OnDisconnected();
        } else {
            entry.owner->OnConnectFailed();
        }
    }
}

ErrorCode ConnectionManager::Tick()
{
    ScopedLock lock(m_lock);
    if (!m_initialised) {
        return ResultFailure.WithDetail("Not initialised");
    }
    std::vector<SOCKET> sockets;
    for (const auto& item : m_connections) {
        SOCKET socket = item.second.stream->GetSocket();
        if (socket != INVALID_SOCKET) {
            sockets.push_back(socket);
        }
    }
    m_socketSets.Fill(sockets);
    // Winsock refuses a select() over empty sets; with no socket there is nothing to poll.
    if (!sockets.empty()) {
        timeval zero = {0, 0};
        if (select(0, m_socketSets.Read(), m_socketSets.Write(), m_socketSets.Except(), &zero) == SOCKET_ERROR) {
            return ResultFailure.WithDetail(FormatString("select() failed - %d", WSAGetLastError()));
        }
    }
    AcceptPending();
    DateTime now = DateTime::Now();
    std::vector<int32_t> ids;
    for (const auto& item : m_connections) {
        ids.push_back(item.first);
    }
    for (int32_t id : ids) {
        ConnectionEntry* found = Find(id);
        if (found == nullptr) {
            continue;
        }
        ConnectionEntry& entry = *found;
        CKest::NetStreamState state = CKest::kStreamInProgress;
        ErrorCode result = entry.stream->Tick(*m_socketSets.Read(), *m_socketSets.Write(),
                                              *m_socketSets.Except(), state);
        if (result.IsFailure()) {
            NotifyEnd(entry);
            entry.draining = false;
            continue;
        }
        if (state == CKest::kStreamOpen) {
            if (!entry.open && entry.owner != nullptr) {
                entry.open = true;
                entry.owner->OnConnected();
            }
            entry.open = true;
            FillReceiveBuffer(entry);
        } else if (state == CKest::kStreamClosed) {
            NotifyEnd(entry);
            entry.open = false;
            entry.draining = false;
        }
        if (entry.draining && !DateTime::IsLater(entry.drainUntil, now)) {
            entry.draining = false;
        }
    }
    for (auto item = m_connections.begin(); item != m_connections.end();) {
        if (item->second.closed && !item->second.draining) {
            item = m_connections.erase(item);
        } else {
            ++item;
        }
    }
    return ResultSuccess;
}
