// The host names of this build; all lie under domains reserved for examples.
#include "bootstrap/DefaultHosts.h"

namespace {

// Keeps the built-in host names as constant data and picks a market's set by its hood number. The
// three sets can be reached from outside only through GetHoodHosts, which returns a reference to
// one of them, so no name is copied and the result stays valid for the whole run. The other hosts
// do not depend on the market and are exported directly.
const HoodHosts kDefaultMarketHosts = {
    "download.zor.example.com",
    "profiles.zor.example.com",
    "accounts.zor.example.com",
    "www.zor.example.com",
};

// The names fill HoodHosts by position: assets, profiles, accounts, web site. Two swapped lines
// would still compile.
const HoodHosts kFrenchMarketHosts = {
    "download.fr.zor.example.com",
    "profiles.fr.zor.example.com",
    "accounts.fr.zor.example.com",
    "www.fr.zor.example.com",
};

const HoodHosts kItalianMarketHosts = {
    "download.it.zor.example.com",
    "profiles.it.zor.example.com",
    "accounts.it.zor.example.com",
    "www.it.zor.example.com",
};

}  // namespace

const char kDefaultSecondaryAssetsSite[] = "scripts.zor.example.com";
const char kDefaultAuthServer[] = "auth.zor.example.com";
const char kDefaultLoggingServer[] = ZOR_DEFAULT_LOGGING_SERVER;
const char kDefaultSecondDomainWebSite[] = "www.zor.example.net";
const char kDefaultSecondDomainAccountsSite[] = "accounts.zor.example.net";

// Must hold kFallbackHostCount names: a missing one would leave a null pointer at the end.
const char* const kDefaultFallbackHosts[kFallbackHostCount] = {
    "cdn01.zor.example.org", "cdn02.zor.example.org", "cdn03.zor.example.org",
    "cdn04.zor.example.org", "cdn05.zor.example.org", "cdn06.zor.example.org",
    "cdn07.zor.example.org", "cdn08.zor.example.org", "cdn09.zor.example.org",
    "cdn10.zor.example.org", "cdn11.zor.example.org", "cdn12.zor.example.org",
};

const HoodHosts& GetHoodHosts(int hood)
{
    switch (hood) {
    case 2:
        return kFrenchMarketHosts;
    case 3:
        return kItalianMarketHosts;
    default:
        return kDefaultMarketHosts;
    }
}
