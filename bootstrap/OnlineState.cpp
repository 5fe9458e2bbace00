// The offline state and the request to go online.
#include "bootstrap/OnlineState.h"

#include <wininet.h>

#include <string>

namespace {

// Reports the offline flag and asks the system to go online, both through one replaceable pair of
// function pointers that starts out as WinINet's.
#define ZOR_WIDEN2(text) L##text
#define ZOR_WIDEN(text) ZOR_WIDEN2(text)

const wchar_t kGoOnlineAddress[] = ZOR_WIDEN(ZOR_GO_ONLINE_URL);

const ConnectivityQueries kWinInetQueries = {&InternetGetConnectedState, &InternetGoOnlineW};
ConnectivityQueries g_queries = kWinInetQueries;

}  // namespace

void SetConnectivityQueries(const ConnectivityQueries* queries)
{
    g_queries = queries != nullptr ? *queries : kWinInetQueries;
}

bool IsWorkingOffline()
{
    DWORD flags = 0;
    g_queries.getConnectedState(&flags, 0);
    return (flags & INTERNET_CONNECTION_OFFLINE) != 0;
}

bool RequestGoOnline()
{
    // The query takes a non-const string, so it gets a writable copy of the address.
    std::wstring address(kGoOnlineAddress);
    return g_queries.goOnline(&address[0], nullptr, 0) != FALSE;
}
