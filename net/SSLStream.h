// TLS client stream over an inner socket stream, through two memory buffers: each tick moves
// ciphertext between the socket and the buffers, then advances the handshake, reading,
// pending writes or the close. Owned by the connection manager; logging thread only.
#pragma once

#include "net/NetStream.h"
#include "net/SocketStream.h"
#include "net/StreamBuffer.h"

#include <openssl/ssl.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace CKest {

class SSLStream : public NetStream {
public:
    SSLStream();
    ~SSLStream() override;

    // Also sets the name (or address) the server's certificate must carry, and the name the
    // client announces (names only).
    ErrorCode Connect(const char* host, int32_t port) override;
    SOCKET GetSocket() const override;
    ErrorCode Tick(const fd_set& readSet, const fd_set& writeSet, const fd_set& exceptSet,
                   NetStreamState& state) override;
    size_t Read(uint8_t* buffer, size_t capacity) override;
    bool Write(const uint8_t* data, size_t length) override;
    bool Shutdown() override;
    bool CloseSocket() override;
    void SetCompression(bool on) override;
    size_t PendingSendBytes() const override;
    bool CloseHandedOver() const override;

    ErrorCode FlushPendingWrites();
    static void DrainErrors(const char* tag);

private:
    enum State : int32_t {
        kTcpConnecting = 0,
        Negotiating = 1,
        kOpen = 2,
        NegotiatingClose = 3,
        kTlsClosed = 4,
        kIdle = 5,
    };

    ErrorCode MoveCiphertextIn();
    ErrorCode MoveCiphertextOut();
    ErrorCode TickOpen(NetStreamState& state);
    ErrorCode TickClosing(NetStreamState& state);

    SSL* m_ssl;
    std::unique_ptr<SocketStream> m_inner;
    int32_t m_state;
    BIO* m_writeBuffer;
    BIO* m_readBuffer;
    StreamBuffer m_plaintext;
    std::list<std::vector<uint8_t>> m_pendingWrites;
    size_t m_pendingBytes;
    // SSL_shutdown has put the close notify into the write buffer.
    bool m_closeNotifyQueued;
};

}  // namespace CKest
