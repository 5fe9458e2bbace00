// Starts the TLS library the way the logging client does and returns from main. An exit handler
// registered before the start runs after any handler the library registered, and ends the
// process with 0 only when the library still answers, 2 when a handler of its own stopped it.
#include "net/TlsContext.h"

#include <openssl/crypto.h>
#include <windows.h>

#include <cstdlib>

namespace {

void CheckTheLibraryStillRuns()
{
    UINT code = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1 ? 0 : 2;
    TerminateProcess(GetCurrentProcess(), code);
}

}  // namespace

int main()
{
    if (atexit(CheckTheLibraryStillRuns) != 0 || !InitTlsLibrary() || CreateClientTlsContext() == nullptr) {
        return 3;
    }
    return 1;
}
