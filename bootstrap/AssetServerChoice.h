// The choice of a working asset server: the configured server, its script host, the fallback
// hosts in order, and, while the computer works offline, the system's request to go online.
// Main thread.
#pragma once

#include "bootstrap/ServerConfig.h"

#include <string>

// Points the asset-server client at the hosts, which the settings then name, and connects it;
// true when it answers with an asset base beginning "assetserver".
bool TryAssetServerHosts(ServerConfig& config, const std::string& assetHost, const std::string& scriptHost);

// 0 once a server works; else the fatal error to raise: 1 while online, 14 when the system
// stays offline. Going online is asked once, and the choice runs again only when the state no
// longer reports offline.
int ChooseAssetServer(ServerConfig& config);
