// Test program for the choice of the asset server: runs it once over the given hosts with a
// made-up connection state and prints the outcome as one JSON line. The hosts are loopback
// addresses on one port, where the test's fixtures answer or nothing listens.
//
//   launcher_choice_driver.exe <port> <configured> <script host> <fallbacks, comma-separated, or ->
//                              online | offline-stays | offline-refused | offline-goes-online
#include "bootstrap/AssetServerChoice.h"
#include "bootstrap/OnlineState.h"
#include "bootstrap/ServerConfig.h"
#include "framework/assets/AssetInternet.h"
#include "framework/core/Strings.h"
#include "tests/support/ThreadStartGrace.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_stateMode;
bool g_online = false;
int g_goOnlineRequests = 0;
// WinINet's INTERNET_CONNECTION_OFFLINE; its header clashes with WinHTTP's.
constexpr DWORD kOfflineFlag = 0x20;

BOOL WINAPI FakeConnectedState(LPDWORD flags, DWORD)
{
    // Wine answers "not connected" without the offline flag; the offline modes add it.
    *flags = g_stateMode == "online" || g_online ? 0 : kOfflineFlag;
    return FALSE;
}

BOOL WINAPI FakeGoOnline(LPWSTR, HWND, DWORD)
{
    ++g_goOnlineRequests;
    if (g_stateMode == "offline-refused") {
        return FALSE;
    }
    g_online = g_stateMode == "offline-goes-online";
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        return 3;
    }
    g_stateMode = argv[5];
    const ConnectivityQueries queries = {&FakeConnectedState, &FakeGoOnline};
    SetConnectivityQueries(&queries);

    ServerConfig config;
    config.SetAssetServerPort(std::atoi(argv[1]));
    config.assetServer = argv[2];
    config.SetSecondaryAssetsSite(argv[3]);
    const std::string fallbacks = argv[4];
    config.SetFallbackHosts(fallbacks == "-" ? std::vector<std::string>() : Split(fallbacks, ","));

    const int code = ChooseAssetServer(config);
    std::printf("{\"code\": %d, \"assetServer\": \"%s\", \"scriptHost\": \"%s\", \"assetBase\": \"%s\", "
                "\"assetHost\": \"%s\", \"goOnlineRequests\": %d}\n",
                code, config.assetServer.c_str(), config.GetSecondaryAssetsSite().c_str(),
                g_assetInternet.GetAssetBase().c_str(), g_assetInternet.GetAssetHost().c_str(), g_goOnlineRequests);
    std::fflush(stdout);
    g_assetInternet.Close();
    LetStartingThreadsStart();
    return 0;
}
