// Connection keeper of the logging thread and its socket.
#include "net/ClientLogPing.h"

#include "net/ConnectionManager.h"
#include "net/LoggingProtocol.h"

#include <cstring>

namespace {

// The flag byte of a crash-dump response.
constexpr size_t kCrashDumpFlagOffset = 4;

// Copies at most capacity - 1 characters and zero-fills the rest.
void CopyText(char* target, size_t capacity, const char* source)
{
    size_t length = strnlen(source, capacity - 1);
    memcpy(target, source, length);
    memset(target + length, 0, capacity - length);
}

}  // namespace

bool g_logTlsDisabled = false;

template <typename Socket, int useTls, int portRule, int portArgument>
size_t SocketWrapper<Socket, useTls, portRule, portArgument>::PendingSendBytes()
{
    int32_t id = m_socket->GetConnectionId();
    return id == 0 || g_connectionManager == nullptr ? 0 : g_connectionManager->PendingSendBytes(id);
}

template class SocketWrapper<ClientLogPingSocket, 1, 2, 443>;

ClientLogPingSocket::ClientLogPingSocket(const IProtocol* protocol, ClientLogPing* owner)
    : ClientSocket(protocol), m_owner(owner)
{
}

void ClientLogPingSocket::HandleAccepted()
{
    ClientSocket::HandleAccepted();
    m_owner->SetState(ClientLogPing::kConnected);
}

void ClientLogPingSocket::HandleConnectFailed()
{
    ClientSocket::HandleConnectFailed();
}

void ClientLogPingSocket::HandleDisconnected()
{
    ClientSocket::HandleDisconnected();
    m_owner->SetState(ClientLogPing::kFinished);
}

void ClientLogPingSocket::OnMessages(uint32_t, const MessageBatch& batch)
{
    ClientLogPing::CrashDumpCallback callback = m_owner->GetCrashDumpCallback();
    if (callback == nullptr) {
        return;
    }
    for (const std::shared_ptr<CKest::Message>& message : batch) {
        if (message->GetType() == ClientActionCrashDumpResponseType &&
            message->GetLength() > kCrashDumpFlagOffset && message->Bytes()[kCrashDumpFlagOffset] != 0) {
            callback(*m_owner);
        }
    }
}

ClientLogPingWrapper::ClientLogPingWrapper(ClientLogPing* owner)
    : SocketWrapper(new ClientLogPingSocket(&GetLoggingServerMessageProtocol(), owner))
{
}

ClientLogPing::LogMessage::LogMessage() : userId(0), uniqueId(), text(), detail(), loggedAt(0), eventTime(0)
{
}

ClientLogPing::LogMessage::LogMessage(const LogMessage& other) : LogMessage()
{
    *this = other;
}

ClientLogPing::LogMessage& ClientLogPing::LogMessage::operator=(const LogMessage& other)
{
    userId = other.userId;
    uniqueId = other.uniqueId;
    CopyText(text, sizeof(text), other.text);
    CopyText(detail, sizeof(detail), other.detail);
    loggedAt = other.loggedAt;
    eventTime = other.eventTime;
    return *this;
}

ClientLogPing::ClientLogPing(int32_t maximumRetries, int32_t retryIntervalSeconds, const std::string& host,
                             int32_t port)
    : m_connection(new ClientLogPingWrapper(this)),
      m_retryCount(0),
      m_maximumRetries(maximumRetries),
      m_retryIntervalSeconds(retryIntervalSeconds),
      m_lastAttempt(DateTime::Now()),
      m_state(kIdle),
      m_crashDumpCallback(nullptr),
      m_host(host),
      m_port(port)
{
}

ClientLogPing::~ClientLogPing()
{
    m_connection->Disconnect();
}

void ClientLogPing::Connect()
{
    int32_t state = m_connection->GetState();
    if (state == IConnectionToServer::kConnecting || state == IConnectionToServer::kAccepted ||
        m_host.empty() || m_port == 0) {
        return;
    }
    m_connection->Connect(m_host.c_str(), m_port);
    m_lastAttempt = DateTime::Now();
    m_state = kConnecting;
}

void ClientLogPing::Update()
{
    bool noLiveConnection = m_connection->Poll();
    // Once the TLS connection was established, its end (however it came) ends logging.
    if (m_state == kFinished) {
        return;
    }
    int32_t state = m_connection->GetState();
    if (!noLiveConnection &&
        (state == IConnectionToServer::kConnecting || state == IConnectionToServer::kAccepted)) {
        return;
    }
    TimeSpan retryInterval = TimeSpan::FromParts(0, 0, m_retryIntervalSeconds, 0);
    if (!DateTime::IsLater(DateTime::Now(), DateTime::Add(m_lastAttempt, retryInterval))) {
        return;
    }
    if (m_retryCount < m_maximumRetries) {
        Connect();
        ++m_retryCount;
    } else {
        m_state = kFinished;
    }
}

bool ClientLogPing::IsAttemptLive()
{
    int32_t state = m_connection->GetState();
    return state == IConnectionToServer::kConnecting || state == IConnectionToServer::kAccepted;
}

void ClientLogPing::SendLog(const LogMessage& record)
{
    if (m_state != kConnected) {
        return;
    }
    ClientActionLog message;
    message.userId = record.userId;
    message.uniqueId = record.uniqueId;
    CopyText(message.text, sizeof(message.text), record.text);
    CopyText(message.detail, sizeof(message.detail), record.detail);
    message.loggedAt = record.loggedAt;
    message.eventTime = record.eventTime;
    m_connection->Send(message);
}
