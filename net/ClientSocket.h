// The client end of one framed-message connection: answers the server's handshake, waits for
// the version to be accepted (or describes the protocol, or gives up), then hands received
// batches to its owner, sends the owner's messages, answers echoes and sends keep-alives.
// Polled by its owner on the logging thread right after the connection manager's tick.
#pragma once

#include "framework/core/DateTime.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/SocketCallback.h"
#include "net/TypeDescriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

using MessageBatch = std::vector<std::shared_ptr<CKest::Message>>;

// What a client socket reports to its owner.
class IClientInterface {
public:
    virtual ~IClientInterface() = default;
    // A complete batch of received messages.
    virtual void OnMessages(uint32_t protocolId, const MessageBatch& batch) = 0;
    virtual bool ShouldUpdate() { return false; }
    // Called before each receive pass while ShouldUpdate answers true.
    virtual void OnUpdate() {}

protected:
    IClientInterface() = default;
};

class ClientSocket : public CKest::SocketCallback {
public:
    enum State : int32_t {
        kIdle = 0,
        kConnecting = 1,
        kAccepted = 2,
        kDisconnected = 3,
        kFailed = 4,
    };

    explicit ClientSocket(const IProtocol* protocol);
    ~ClientSocket() override;

    void OnConnected() override;
    void OnConnectFailed() override;
    void OnDisconnected() override;
    virtual void HandleAccepted();
    virtual void HandleConnectFailed();
    virtual void HandleDisconnected();
    // True when there is no live connection.
    virtual bool Update();
    virtual IClientInterface* GetClientInterface() = 0;

    void Connect(const char* host, int32_t port, bool useTls, int32_t portRule, int32_t portArgument);
    void Disconnect();
    void Send(const CKest::Message& message);
    void SendKeepAlive();

    int32_t GetState() const { return m_state; }
    int32_t GetConnectionId() const { return m_connectionId; }

private:
    // One received message; true when it ends this Update's receive pass.
    bool HandleMessage(const CKest::Message& message);
    void AnswerHello(const CKest::Message& hello);
    // True for the statuses that end the receive pass (rejected, describe).
    bool HandleVersionStatus(const CKest::Message& message);
    void ShowVersionRejected();

    int32_t m_connectionId;
    int32_t m_state;
    const IProtocol* m_protocol;
    bool m_accepted;
    u128 m_serverVersionId;
    u128 m_ownVersionId;
    bool m_connectFailurePending;
    MessageBatch m_batch;
    TimeSpan m_keepAliveInterval;
    DateTime m_lastSend;
    bool m_reservedFlag;
    bool m_rleWanted;
};
