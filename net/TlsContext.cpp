// The shared TLS client context. No configuration file is read: the library would look for it
// in a folder any user may create, and this runs in an elevated process. No exit handler of the
// library frees its state while the logging thread may still run.
#include "net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>

SSL_CTX* g_sslContext = nullptr;

namespace {

constexpr uint64_t kInitOptions = OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT |
                                  OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;

}  // namespace

bool InitTlsLibrary()
{
    return OPENSSL_init_ssl(kInitOptions, nullptr) == 1;
}

SSL_CTX* CreateClientTlsContext()
{
    if (g_sslContext != nullptr) {
        return g_sslContext;
    }
    if (!InitTlsLibrary()) {
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!AddTrustedCertificate(context, g_loggingAuthorityPem)) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    g_sslContext = context;
    return g_sslContext;
}

bool AddTrustedCertificate(SSL_CTX* context, const char* pem)
{
    BIO* source = BIO_new_mem_buf(pem, static_cast<int>(strlen(pem)));
    if (source == nullptr) {
        return false;
    }
    X509* certificate = PEM_read_bio_X509(source, nullptr, nullptr, nullptr);
    bool added = certificate != nullptr &&
                 X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate) == 1;
    X509_free(certificate);
    BIO_free(source);
    return added;
}
