// The built-in server hosts of this build, by regional market (hood); read-only data used by
// the server configuration on the main thread.
#pragma once

#include <cstddef>

// The hosts that differ between markets.
struct HoodHosts {
    const char* assetsSite;
    const char* profilesServer;
    const char* accountsServer;
    const char* webSite;
};

// Hood 2 (French market) and 3 (Italian market) have their own hosts; every other value gets
// those of hood 1.
const HoodHosts& GetHoodHosts(int hood);

// Hosts shared by every market.
extern const char kDefaultSecondaryAssetsSite[];
extern const char kDefaultAuthServer[];
extern const char kDefaultLoggingServer[];
extern const char kDefaultSecondDomainWebSite[];
extern const char kDefaultSecondDomainAccountsSite[];

// Further asset hosts of hood 1, in the order they are tried.
inline constexpr size_t kFallbackHostCount = 12;
extern const char* const kDefaultFallbackHosts[kFallbackHostCount];

inline constexpr int kDefaultAssetServerPort = 80;
inline constexpr int kDefaultLoggingPort = 8025;
