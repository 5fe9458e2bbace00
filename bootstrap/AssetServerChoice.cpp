// The choice of the asset server over the asset-server client and WinINet's connection state.
#include "bootstrap/AssetServerChoice.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/OnlineState.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetManager.h"

namespace {

// Walks the candidate hosts until the asset-server client connects to one that answers as
// expected, and turns a failure into an error code. ChooseAssetServer makes a pass through
// FindWorkingServer, which hands pairs of asset and script host to TryAssetServerHosts. Each try
// writes its pair into the shared settings and sets up the one global client anew, so after a
// success both already describe the chosen server.
const char kAssetAgent[] = "ZURIR";
const char kAssetBasePrefix[] = "assetserver";
constexpr int kErrorNoAssetServer = 1;
constexpr int kErrorOffline = 14;

// One pass over the hosts: configured, its script host, then the fallbacks.
bool FindWorkingServer(ServerConfig& config)
{
    if (TryAssetServerHosts(config, config.assetServer, config.GetSecondaryAssetsSite())) {
        return true;
    }
    const std::string secondary = config.GetSecondaryAssetsSite();
    // The null test comes first because the choice can run without an asset manager; the server is
    // then accepted on its answer alone.
    if (TryAssetServerHosts(config, secondary, secondary)) {
        // No archive is open yet, so this is 0 in practice.
        if (g_assetManager == nullptr || g_assetManager->RequestUpdateSize(nullptr) == 0) {
            return true;
        }
        BootTrace("ChooseAssetServer - '%s' works but archives would need updating from it", secondary.c_str());
    }
    for (const std::string& host : config.GetFallbackHosts()) {
        if (TryAssetServerHosts(config, host, host)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TryAssetServerHosts(ServerConfig& config, const std::string& assetHost, const std::string& scriptHost)
{
    g_assetInternet.Close();
    config.assetServer = assetHost;
    config.SetSecondaryAssetsSite(scriptHost);
    g_assetInternet.Setup(kAssetAgent, config.assetServer, config.GetSecondaryAssetsSite(),
                          config.GetAssetServerPort(), config.UsesProxy());
    const bool initialised = g_assetInternet.Initialise();
    // Searching backwards from position 0 can match only at the start: "assetserver/build-7"
    // passes, "x/assetserver" does not. The base is read only after a successful connection.
    const bool works = initialised && g_assetInternet.GetAssetBase().rfind(kAssetBasePrefix, 0) == 0;
    BootTrace("TryAssetServer - '%s' with scripts on '%s' %s", assetHost.c_str(), scriptHost.c_str(),
              works ? "works" : "does not work");
    return works;
}

int ChooseAssetServer(ServerConfig& config)
{
    // At most two passes: the flag is true in the second, and the test at the end of the body then
    // leaves the loop.
    for (bool askedOnline = false;; askedOnline = true) {
        if (FindWorkingServer(config)) {
            return 0;
        }
        if (!IsWorkingOffline()) {
            return kErrorNoAssetServer;
        }
        // The state is asked again because an accepted request alone does not count as being
        // online.
        if (askedOnline || !RequestGoOnline() || IsWorkingOffline()) {
            return kErrorOffline;
        }
    }
}

bool Bootstrapper::TryAssetServer(const std::string& assetHost, const std::string& scriptHost)
{
    return TryAssetServerHosts(m_config, assetHost, scriptHost);
}

void Bootstrapper::SelectAssetServer()
{
    const int code = ChooseAssetServer(m_config);
    if (code != 0) {
        FatalError(code);
    }
}
