// Client end of a framed-message connection: handshake, version status, batches, echoes and
// keep-alives.
#include "net/ClientSocket.h"

#include "framework/core/Strings.h"
#include "net/ConnectionManager.h"
#include "net/ControlMessages.h"
#include "net/DescriptorMessageBuilder.h"
#include "net/RleCodec.h"

#include <windows.h>

#include <cstring>

#ifndef ZOR_LOGGING_CLIENT_PROOF
#error "ZOR_LOGGING_CLIENT_PROOF must be set by the build"
#endif

namespace {

constexpr uint32_t kClientProof = ZOR_LOGGING_CLIENT_PROOF;
const TimeSpan kKeepAliveInterval = TimeSpan::FromParts(0, 0, 30, 0);

}  // namespace

ClientSocket::ClientSocket(const IProtocol* protocol)
    : m_connectionId(0),
      m_state(kIdle),
      m_protocol(protocol),
      m_accepted(false),
      m_serverVersionId(),
      m_ownVersionId(),
      m_connectFailurePending(false),
      m_keepAliveInterval(kKeepAliveInterval),
      m_lastSend(DateTime::Now()),
      m_reservedFlag(false),
      m_rleWanted(false)
{
}

ClientSocket::~ClientSocket() = default;

void ClientSocket::OnConnected()
{
}

void ClientSocket::OnConnectFailed()
{
    HandleConnectFailed();
}

void ClientSocket::OnDisconnected()
{
    HandleDisconnected();
}

void ClientSocket::HandleAccepted()
{
    m_state = kAccepted;
}

void ClientSocket::HandleConnectFailed()
{
    m_state = kFailed;
}

void ClientSocket::HandleDisconnected()
{
    m_state = kDisconnected;
}

void ClientSocket::Connect(const char* host, int32_t port, bool useTls, int32_t portRule, int32_t portArgument)
{
    if (m_connectionId != 0) {
        g_connectionManager->Close(m_connectionId);
        m_state = kIdle;
        m_connectionId = 0;
        m_batch.clear();
    }
    m_state = kConnecting;
    m_accepted = false;
    m_serverVersionId = u128();
    m_ownVersionId = u128();
    m_connectionId = g_connectionManager == nullptr
                         ? 0
                         : g_connectionManager->Connect(host, port, useTls, portRule, portArgument, this);
    m_batch.clear();
    if (m_connectionId == 0) {
        m_connectFailurePending = true;
    }
}

void ClientSocket::Disconnect()
{
    if (m_connectionId != 0) {
        int32_t id = m_connectionId;
        // Close may call OnDisconnected, which a derived socket reports to its owner.
        g_connectionManager->Close(id);
        m_state = kIdle;
        m_connectionId = 0;
    }
    m_batch.clear();
}

void ClientSocket::Send(const CKest::Message& message)
{
    if (m_connectionId == 0 || !m_accepted) {
        return;
    }
    CKest::MessageArea converted;
    ConvertResult result = m_protocol->ConvertMessage(message, m_protocol->GetProtocolVersionID(),
                                                      m_ownVersionId, converted);
    m_lastSend = DateTime::Now();
    const CKest::Message* outgoing = nullptr;
    if (result == ConvertResultConverted) {
        outgoing = &converted.AsMessage();
    } else if (result == ConvertResultNoConversion) {
        outgoing = &message;
    } else {
        return;
    }
    RleCodec codec(m_protocol);
    if (m_rleWanted) {
        outgoing = &RleCompress(codec, *outgoing);
    }
    g_connectionManager->Send(m_connectionId, *outgoing);
}

void ClientSocket::SendKeepAlive()
{
    if (m_keepAliveInterval.Ticks() == 0) {
        return;
    }
    DateTime now = DateTime::Now();
    if (!DateTime::IsLater(now, DateTime::Add(m_lastSend, m_keepAliveInterval))) {
        return;
    }
    CKest::Message keepAlive(ControlKeepAlive, CKest::kMessageHeaderSize);
    g_connectionManager->Send(m_connectionId, keepAlive);
    m_lastSend = now;
}

bool ClientSocket::Update()
{
    if (m_connectionId != 0 && !g_connectionManager->Exists(m_connectionId)) {
        m_connectionId = 0;
        m_batch.clear();
    }
    if (m_connectionId == 0) {
        if (m_connectFailurePending) {
            m_connectFailurePending = false;
            HandleConnectFailed();
        }
        return true;
    }
    IClientInterface* client = GetClientInterface();
    if (client != nullptr && client->ShouldUpdate()) {
        client->OnUpdate();
    }
    std::shared_ptr<CKest::Message> message;
    while (m_connectionId != 0 && g_connectionManager->Receive(m_connectionId, message)) {
        if (HandleMessage(*message)) {
            return true;
        }
    }
    SendKeepAlive();
    if (m_state == kAccepted && !g_connectionManager->IsOpen(m_connectionId)) {
        Disconnect();
        return true;
    }
    return false;
}

bool ClientSocket::HandleMessage(const CKest::Message& message)
{
    int16_t type = message.GetType();
    if (!m_accepted && type == ControlHandshake) {
        AnswerHello(message);
        return m_connectionId == 0;
    }
    if (!m_accepted && type == ControlVersionStatus) {
        return HandleVersionStatus(message);
    }
    if (type == ControlEcho) {
        g_connectionManager->Send(m_connectionId, message);
        return false;
    }
    if (!m_accepted) {
        return false;
    }
    RleCodec codec(m_protocol);
    const CKest::Message* expanded = RleExpand(codec, message);
    if (expanded == nullptr) {
        Disconnect();
        return true;
    }
    CKest::MessageArea converted;
    ConvertResult result = m_protocol->ConvertMessage(*expanded, m_ownVersionId,
                                                      m_protocol->GetProtocolVersionID(), converted);
    std::shared_ptr<CKest::Message> kept;
    if (result == ConvertResultConverted) {
        kept = converted.AsMessage().Clone();
    } else if (result == ConvertResultNoConversion) {
        kept = expanded->Clone();
    } else {
        Disconnect();
        return true;
    }
    m_batch.push_back(kept);
    if (kept->IsEndOfBatch()) {
        MessageBatch batch;
        batch.swap(m_batch);
        IClientInterface* client = GetClientInterface();
        if (client != nullptr) {
            client->OnMessages(m_protocol->GetProtocolID(), batch);
        }
    }
    return false;
}

void ClientSocket::AnswerHello(const CKest::Message& hello)
{
    uint32_t flags = 0;
    if (hello.GetLength() == kHandshakeLength) {
        memcpy(&flags, hello.Bytes() + kHelloFlagsOffset, sizeof(flags));
    }
    m_serverVersionId = u128();
    if (hello.GetLength() >= kHelloVersionOffset + sizeof(u128)) {
        memcpy(&m_serverVersionId, hello.Bytes() + kHelloVersionOffset, sizeof(u128));
    }
    m_ownVersionId = m_protocol->GetProtocolVersionID();
    HandshakeMessage reply;
    reply.proof = kClientProof;
    reply.versionId = m_ownVersionId;
    reply.protocolId = m_protocol->GetProtocolID();
    reply.flags = HandshakeClientReply | (flags & (HandshakeZlibStream | HandshakeReserved | HandshakeRleBodies));
    reply.one = 1;
    memcpy(reply.name, g_handshakeName, strnlen(g_handshakeName, sizeof(reply.name)));
    if ((flags & HandshakeZlibStream) != 0 && !g_connectionManager->EnableCompression(m_connectionId)) {
        // Bytes that came with the hello were framed plain: the stream can no longer be read.
        Disconnect();
        return;
    }
    if ((flags & HandshakeReserved) != 0) {
        m_reservedFlag = true;
    }
    if ((flags & HandshakeRleBodies) != 0) {
        m_rleWanted = true;
    }
    g_connectionManager->Send(m_connectionId, reply);
}

bool ClientSocket::HandleVersionStatus(const CKest::Message& message)
{
    if (message.GetLength() < sizeof(VersionStatusMessage)) {
        return false;
    }
    uint8_t status = static_cast<const VersionStatusMessage&>(message).status;
    if (status == VersionAccepted) {
        m_accepted = true;
        HandleAccepted();
        return false;
    }
    if (status == VersionUnsupported) {
        ShowVersionRejected();
        Disconnect();
        return true;
    }
    if (status == VersionDescribe) {
        for (const std::shared_ptr<CKest::Message>& described :
             BuildDescriptorMessages(m_protocol->GetProtocolDescriptor())) {
            g_connectionManager->Send(m_connectionId, *described);
        }
        return true;
    }
    return false;
}

void ClientSocket::ShowVersionRejected()
{
    std::string text = FormatString("Client version (%08x) unsupported by server (protocol %08x).  Can not connect!",
                                    static_cast<unsigned>(m_ownVersionId.words[0]),
                                    static_cast<unsigned>(m_protocol->GetProtocolID()));
    MessageBoxA(nullptr, text.c_str(), "Fatal connection error",
                MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
}
