// The process-wide TLS client context (g_sslContext): TLS 1.2 or later, peer verification
// against the one authority built into the program. Created on first use on the logging
// thread and never freed.
#pragma once

#include <openssl/ssl.h>

extern SSL_CTX* g_sslContext;
// The built-in authority in PEM form (generated at build time).
extern const char g_loggingAuthorityPem[];

// Starts the TLS library with the options below; the first call into it must be this one, or
// the library starts itself with its defaults. No configuration file is read, and no exit
// handler is registered: the library's state outlives the exit handlers and any thread that
// still uses it. True when the library runs.
bool InitTlsLibrary();
// The shared context, created on the first call; null when it cannot be made.
SSL_CTX* CreateClientTlsContext();
// Adds the PEM certificate to the context's store as a trust anchor.
bool AddTrustedCertificate(SSL_CTX* context, const char* pem);
