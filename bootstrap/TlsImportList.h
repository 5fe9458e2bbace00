// The OpenSSL functions the launcher imports from each TLS library, null-terminated; generated
// from net/TlsImports.txt at build time.
#pragma once

extern const char* const kLibeay32Imports[];
extern const char* const kSsleay32Imports[];
