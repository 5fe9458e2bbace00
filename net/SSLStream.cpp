// TLS client stream through memory buffers.
#include "net/SSLStream.h"

#include "framework/core/Strings.h"
#include "net/NetResults.h"
#include "net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace CKest {

namespace {

// Runs a TLS client without giving the library the socket: received ciphertext is put into
// m_readBuffer, and what the library produces is taken from m_writeBuffer and written to m_inner.
// Tick drives everything, first the inner stream, then both buffers, then one step for m_state.
// The usual path is kIdle, kTcpConnecting, Negotiating, kOpen, NegotiatingClose, kTlsClosed. Any
// library call may leave output in m_writeBuffer, which reaches the socket only through
// MoveCiphertextOut.
constexpr size_t kCiphertextChunk = 65536;
constexpr int kPlaintextPiece = 1024;

// With memory buffers these results mean that more ciphertext must arrive on a later tick, so
// callers retry instead of failing.
bool WantsIo(int error)
{
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

// Connect uses this to skip the server name extension for address literals, since that extension
// carries host names only.
bool IsAddress(const char* host)
{
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host);
    ASN1_OCTET_STRING_free(address);
    return address != nullptr;
}

}  // namespace

SSLStream::SSLStream()
    : m_ssl(nullptr),
      m_state(kIdle),
      m_writeBuffer(nullptr),
      m_readBuffer(nullptr),
      m_pendingBytes(0),
      m_closeNotifyQueued(false)
{
    SSL_CTX* context = CreateClientTlsContext();
    if (context == nullptr) {
        return;
    }
    m_ssl = SSL_new(context);
    if (m_ssl == nullptr) {
        return;
    }
    m_readBuffer = BIO_new(BIO_s_mem());
    m_writeBuffer = BIO_new(BIO_s_mem());
    if (m_readBuffer == nullptr || m_writeBuffer == nullptr) {
        BIO_free(m_readBuffer);
        BIO_free(m_writeBuffer);
        m_readBuffer = nullptr;
        m_writeBuffer = nullptr;
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return;
    }
    BIO_set_mem_eof_return(m_readBuffer, -1);
    SSL_set_bio(m_ssl, m_readBuffer, m_writeBuffer);
}

SSLStream::~SSLStream()
{
    if (m_ssl != nullptr) {
        // Marks both directions as closed, so the object is freed as an ended session without a
        // close notify being sent.
        SSL_set_shutdown(m_ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
        SSL_free(m_ssl);
    }
}

ErrorCode SSLStream::Connect(const char* host, int32_t port)
{
    if (m_state != kIdle) {
        return ErrAlreadyConnected;
    }
    if (m_ssl == nullptr) {
        return ErrGenericOpenSsl.WithDetail("no TLS connection object");
    }
    SSL_clear(m_ssl);
    m_closeNotifyQueued = false;
    if (SSL_set1_host(m_ssl, host) != 1 ||
        (!IsAddress(host) && SSL_set_tlsext_host_name(m_ssl, host) != 1)) {
        DrainErrors("Connect");
        return ErrGenericOpenSsl.WithDetail("host check could not be set");
    }
    m_inner.reset(new SocketStream());
    ErrorCode result = m_inner->Connect(host, port);
    if (result.IsFailure()) {
        return result;
    }
    m_state = kTcpConnecting;
    return ResultSuccess;
}

SOCKET SSLStream::GetSocket() const
{
    return m_inner ? m_inner->GetSocket() : INVALID_SOCKET;
}

ErrorCode SSLStream::Tick(const fd_set& readSet, const fd_set& writeSet, const fd_set& exceptSet,
                          NetStreamState& state)
{
    // An ended stream reports closed here, on the tick after it became idle, and only now releases
    // its inner stream.
    if (m_state == kIdle) {
        state = kStreamClosed;
        m_inner.reset();
        return ResultSuccess;
    }
    NetStreamState innerState = kStreamInProgress;
    ErrorCode innerResult = m_inner->Tick(readSet, writeSet, exceptSet, innerState);
    if (innerResult.IsFailure()) {
        state = innerState;
        m_state = kIdle;
        return ErrTransportStream.WithDetailAndCause("Tick failed:", innerResult);
    }
    if (innerState == kStreamClosed) {
        state = kStreamClosed;
        m_state = kIdle;
        return ResultSuccess;
    }
    // Input is moved first so that the library calls below see this tick's bytes; output left by
    // Write since the last tick follows.
    ErrorCode moved = MoveCiphertextIn();
    if (moved.IsFailure()) {
        return moved;
    }
    moved = MoveCiphertextOut();
    if (moved.IsFailure()) {
        return moved;
    }
    switch (m_state) {
    case kTcpConnecting:
        state = kStreamInProgress;
        // The handshake itself starts on the next tick.
        if (innerState == kStreamOpen) {
            m_state = Negotiating;
        }
        return ResultSuccess;
    case Negotiating: {
        state = kStreamInProgress;
        int result = SSL_connect(m_ssl);
        if (result == 1) {
            m_state = kOpen;
            state = kStreamOpen;
            // The client's last handshake bytes may still be in the buffer and must leave now.
            return MoveCiphertextOut();
        }
        int error = SSL_get_error(m_ssl, result);
        // The handshake needs the server's answer, which can only come once our own part has been
        // sent.
        if (WantsIo(error)) {
            return MoveCiphertextOut();
        }
        DrainErrors("Negotiating");
        return ErrGenericOpenSsl.WithDetail(FormatString("SSL_connect failed: %d", error));
    }
    case kOpen:
        return TickOpen(state);
    case NegotiatingClose:
        return TickClosing(state);
    // This is kTlsClosed: nothing is left to do but wait until the inner stream reports closed
    // above.
    default:
        state = kStreamClosing;
        return ResultSuccess;
    }
}

ErrorCode SSLStream::MoveCiphertextIn()
{
    // Ciphertext waits in the socket while the library holds a read limit's worth.
    if (BIO_ctrl_pending(m_readBuffer) >= kStreamReadLimit || m_plaintext.Buffered() >= kStreamReadLimit) {
        return ResultSuccess;
    }
    // The static area is shared by all streams, which relies on their use on one thread. With at
    // most 65535 bytes waiting before the read, the buffer never holds more than 131071
    // afterwards.
    static uint8_t area[kCiphertextChunk];
    size_t count = m_inner->Read(area, sizeof(area));
    if (count == 0) {
        return ResultSuccess;
    }
    int written = BIO_write(m_readBuffer, area, static_cast<int>(count));
    if (written <= 0) {
        return ErrGenericOpenSsl.WithDetail(FormatString("code: %d", written));
    }
    // A partly stored block would leave a gap in the ciphertext, which TLS cannot recover from.
    if (static_cast<size_t>(written) < count) {
        return ErrGenericOpenSsl.WithDetail(FormatString("expected to be able to send %d bytes, sent %d",
                                                         static_cast<int>(count), written));
    }
    return ResultSuccess;
}

ErrorCode SSLStream::MoveCiphertextOut()
{
    // The socket stream gets what it takes whole; the rest waits in the write buffer for a
    // later tick, so that no ciphertext is lost to its bound.
    static uint8_t area[kCiphertextChunk];
    size_t pending = BIO_ctrl_pending(m_writeBuffer);
    while (pending > 0 && m_inner->SendRoom() > 0) {
        size_t want = pending < sizeof(area) ? pending : sizeof(area);
        want = want < m_inner->SendRoom() ? want : m_inner->SendRoom();
        int count = BIO_read(m_writeBuffer, area, static_cast<int>(want));
        if (count <= 0) {
            return ErrGenericOpenSsl.WithDetail(FormatString("failed BIO_read: %d", count));
        }
        if (!m_inner->Write(area, static_cast<size_t>(count))) {
            return ErrTransportStream.WithDetail("Write() failed");
        }
        pending = BIO_ctrl_pending(m_writeBuffer);
    }
    return ResultSuccess;
}

ErrorCode SSLStream::TickOpen(NetStreamState& state)
{
    ErrorCode flushed = FlushPendingWrites();
    if (flushed.IsFailure()) {
        return ErrGenericOpenSsl.WithDetailAndCause("FlushPendingWrites failed", flushed);
    }
    state = kStreamOpen;
    // Bytes appended on an earlier tick could not be inflated; nothing after them can be read, so
    // the stream ends.
    if (m_plaintext.InflateError() != 0) {
        m_state = kIdle;
        state = kStreamClosed;
        return ErrConnectionClosed.WithDetail(FormatString("inflate failed: %d", m_plaintext.InflateError()));
    }
    bool readAny = false;
    int result = 0;
    uint8_t piece[kPlaintextPiece];
    for (;;) {
        // Stops decrypting until the owner has read some plaintext. The last SSL_read succeeded,
        // so there is no error to examine.
        if (m_plaintext.Buffered() >= kStreamReadLimit) {
            return MoveCiphertextOut();
        }
        result = SSL_read(m_ssl, piece, sizeof(piece));
        if (result <= 0) {
            break;
        }
        m_plaintext.Append(piece, static_cast<size_t>(result), true);
        readAny = true;
    }
    int error = SSL_get_error(m_ssl, result);
    // All complete records are consumed. The flush above and the reading itself may have produced
    // output.
    if (WantsIo(error)) {
        return MoveCiphertextOut();
    }
    if (error == SSL_ERROR_ZERO_RETURN) {
        // The peer sent its close notify. Read delivers only while the state is kOpen, so
        // plaintext gained on this tick keeps the stream open for one more; the next tick finds
        // nothing new and goes idle.
        if (!readAny) {
            m_state = kIdle;
        }
        return ResultSuccess;
    }
    DrainErrors("SSL_read");
    m_state = kIdle;
    return ResultSuccess;
}

ErrorCode SSLStream::TickClosing(NetStreamState& state)
{
    state = kStreamClosing;
    // Plaintext accepted before the close leaves ahead of the close notify.
    ErrorCode flushed = FlushPendingWrites();
    if (flushed.IsFailure() || !m_pendingWrites.empty()) {
        MoveCiphertextOut();
        return flushed;
    }
    if (!m_closeNotifyQueued) {
        int result = SSL_shutdown(m_ssl);
        if (result < 0) {
            int error = SSL_get_error(m_ssl, result);
            if (!WantsIo(error)) {
                DrainErrors("NegotiatingClose");
                return ErrGenericOpenSsl.WithDetail(FormatString("SSL_shutdown failed: %d", error));
            }
            return MoveCiphertextOut();
        }
        m_closeNotifyQueued = true;
    }
    // Our close notify is queued: once the socket stream holds all of it, shut the sending
    // side and wait for the peer's close of the connection.
    ErrorCode moved = MoveCiphertextOut();
    if (moved.IsFailure() || BIO_ctrl_pending(m_writeBuffer) > 0) {
        return moved;
    }
    m_state = kTlsClosed;
    if (!m_inner->Shutdown()) {
        m_state = kIdle;
    }
    return ResultSuccess;
}

size_t SSLStream::Read(uint8_t* buffer, size_t capacity)
{
    if (m_state != kOpen) {
        return 0;
    }
    // A negative count is reported as no data; TickOpen is where an inflate failure surfaces.
    int32_t count = m_plaintext.Read(buffer, capacity);
    return count < 0 ? 0 : static_cast<size_t>(count);
}

bool SSLStream::Write(const uint8_t* data, size_t length)
{
    if (m_state != kOpen) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    // The limit covers every stage of sending: with 262000 bytes pending, 144 more are accepted
    // and 145 are refused.
    if (PendingSendBytes() + length > kStreamSendLimit) {
        return false;
    }
    // Older plaintext goes first. Success may still leave blocks queued, and then the new one must
    // line up behind them.
    if (FlushPendingWrites().IsFailure()) {
        return false;
    }
    if (m_pendingWrites.empty()) {
        int result = SSL_write(m_ssl, data, static_cast<int>(length));
        if (result > 0) {
            return true;
        }
        if (!WantsIo(SSL_get_error(m_ssl, result))) {
            DrainErrors("SSL_write");
            return false;
        }
    }
    // Copied because the retry happens on a later call, when the caller's data may be gone.
    m_pendingWrites.emplace_back(data, data + length);
    m_pendingBytes += length;
    return true;
}

ErrorCode SSLStream::FlushPendingWrites()
{
    while (!m_pendingWrites.empty()) {
        const std::vector<uint8_t>& oldest = m_pendingWrites.front();
        int result = SSL_write(m_ssl, oldest.data(), static_cast<int>(oldest.size()));
        if (result <= 0) {
            int error = SSL_get_error(m_ssl, result);
            if (WantsIo(error)) {
                // Success here means "no error", not "all sent"; callers look at m_pendingWrites
                // for that.
                return ResultSuccess;
            }
            DrainErrors("SSL_write");
            return ErrGenericOpenSsl.WithDetail(FormatString("SSL_write failed: %d", error));
        }
        // The size is taken before pop_front, which destroys the block that oldest refers to.
        m_pendingBytes -= oldest.size();
        m_pendingWrites.pop_front();
    }
    return ResultSuccess;
}

bool SSLStream::Shutdown()
{
    if (m_state == kIdle) {
        return false;
    }
    if (m_state != kOpen) {
        // No TLS session to close yet: end the connection itself.
        return CloseSocket();
    }
    // Only marks the close; TickClosing carries it out. A second call before it finishes closes
    // the socket at once.
    m_state = NegotiatingClose;
    return true;
}

bool SSLStream::CloseSocket()
{
    m_state = kIdle;
    if (m_ssl != nullptr) {
        SSL_clear(m_ssl);
    }
    // The inner stream object stays until the next Tick, so GetSocket still asks it.
    return m_inner ? m_inner->CloseSocket() : false;
}

void SSLStream::SetCompression(bool on)
{
    // Applies to decrypted bytes, so the compressed data travels inside the TLS session.
    m_plaintext.SetMode(on ? kStreamBufferInflate : kStreamBufferPlain);
}

size_t SSLStream::PendingSendBytes() const
{
    size_t inner = m_inner ? m_inner->PendingSendBytes() : 0;
    // Adds queued plaintext, ciphertext not yet moved and the inner stream's unsent bytes.
    return m_pendingBytes + BIO_ctrl_pending(m_writeBuffer) + inner;
}

bool SSLStream::CloseHandedOver() const
{
    return m_state == kIdle || (m_state == kTlsClosed && m_inner->CloseHandedOver());
}

void SSLStream::DrainErrors(const char*)
{
    // SSL_get_error consults this thread's error queue, so leftovers could make a later call look
    // failed.
    ERR_clear_error();
}

}  // namespace CKest
