// ServerConfig: defaults, the settings file and the two command lines it builds.
#include "bootstrap/ServerConfig.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/DefaultHosts.h"
#include "bootstrap/IniFile.h"
#include "bootstrap/InputChecks.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Registry.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

namespace {

// Collects the hosts and switches that the launcher uses and passes on. The constructor fills in
// defaults for the hood, LoadIniOverrides replaces them from the settings file when there is one,
// and SelectSitesBySource then picks the web and accounts hosts for the acquisition class. The two
// builders turn the result into options for a restarted launcher and for the game client, so they
// belong after the loading. The hood, the acquisition class and the lite and minimum-specification
// switches live in the shared ClientEnvironment, not in this object.
const wchar_t kRegistryKey[] = L"Software\\ZOR";
const char kCommonArchive[] = "cache/common.arc";
const char kIniFileName[] = "\\zor.ini";
const char kGameServerSection[] = "GameServerStrings";
const char kWebSection[] = "WebConnectionStrings";

// Acquisition-class keys of the web and accounts maps.
constexpr int32_t kFirstDomainKeys[] = {0, 1};
constexpr int32_t kSecondDomainKey = 2;

// Gives the prefix of the hood-specific keys: hood 2 reads "FrenchAssetsSite", while a hood
// without a prefix reads plain "AssetsSite".
const char* HoodKeyPrefix(int hood)
{
    switch (hood) {
    case 2:
        return "French";
    case 3:
        return "Italian";
    default:
        return "";
    }
}

}  // namespace

ServerConfig::ServerConfig()
    : m_assetServerPort(kDefaultAssetServerPort),
      m_useProxy(false),
      m_loggingPort(kDefaultLoggingPort),
      m_hasBuildNumber(false),
      m_debug(false),
      m_firstInstall(false)
{
    ClientEnvironment& environment = GetClientEnvironment();
    std::wstring hood;
    // The hood has to be settled before GetHoodHosts is asked below. A missing or different value
    // leaves the environment's hood as it was.
    if (ReadRegistryString(kRegistryKey, L"Hood", hood, HKEY_LOCAL_MACHINE)) {
        if (hood == L"FR") {
            environment.hood = 2;
        } else if (hood == L"IT") {
            environment.hood = 3;
        }
    }

    const HoodHosts& hosts = GetHoodHosts(environment.hood);
    m_assetsSite = hosts.assetsSite;
    m_profilesServer = hosts.profilesServer;
    m_accountsServer = hosts.accountsServer;
    // Classes 0 and 1 share the hood's hosts; class 2 gets its own entries further down, which do
    // not depend on the hood.
    for (int32_t key : kFirstDomainKeys) {
        m_webSites[key] = hosts.webSite;
        m_accountsSites[key] = hosts.accountsServer;
    }
    assetServer = m_assetsSite;

    m_secondaryAssetsSite = kDefaultSecondaryAssetsSite;
    m_authServer = kDefaultAuthServer;
    m_loggingServer = kDefaultLoggingServer;
    m_webSites[kSecondDomainKey] = kDefaultSecondDomainWebSite;
    m_accountsSites[kSecondDomainKey] = kDefaultSecondDomainAccountsSite;

    bool installed = false;
    // A first install needs two signs: the registry does not report an installation, and the
    // common archive is missing. Without a file system the archive counts as missing.
    if (!ReadRegistryBool(kRegistryKey, L"Installed", installed, HKEY_LOCAL_MACHINE) || !installed) {
        m_firstInstall = g_fileSystem == nullptr || !g_fileSystem->Exists(kCommonArchive);
    }

    // Only hood 1 starts with fallback hosts; for the others the list stays empty.
    if (environment.hood == 1) {
        m_fallbackHosts.assign(kDefaultFallbackHosts, kDefaultFallbackHosts + kFallbackHostCount);
    }
}

ServerConfig::~ServerConfig() = default;

bool ServerConfig::LoadIniOverrides(const std::string& workingDirectory)
{
    if (workingDirectory.empty()) {
        // Without the launcher's folder the path would name the drive's root.
        BootWarning("ServerConfig::LoadIniOverrides - working directory unknown, settings file not read");
        SelectSitesBySource();
        return true;
    }
    std::string path = workingDirectory + kIniFileName;
    // The file is opened only to learn whether it exists. Its absence is no error: the defaults
    // stay and the result is true.
    ScopedFile probe(g_fileSystem != nullptr ? g_fileSystem->OpenRead(path) : nullptr);
    if (probe.IsEmpty()) {
        SelectSitesBySource();
        return true;
    }
    // Closed before ReadIniString goes to the same file by its path.
    probe.Close();
    // The mere presence of a settings file drops the default fallback hosts, even if it overrides
    // no other host.
    m_fallbackHosts.clear();

    const std::string prefix = HoodKeyPrefix(GetClientEnvironment().hood);
    // One row is one key with up to three places for its text. "AssetsSite" has two rows so that
    // assetServer and m_assetsSite change together.
    struct IniValue {
        const char* section;
        std::string key;
        std::string* first;
        std::string* second;
        std::string* third;
    };
    const IniValue values[] = {
        {kGameServerSection, "AuthServer", &m_authServer, nullptr, nullptr},
        {kGameServerSection, "LoggingServer", &m_loggingServer, nullptr, nullptr},
        {kWebSection, prefix + "AssetsSite", &assetServer, nullptr, nullptr},
        {kWebSection, prefix + "AssetsSite", &m_assetsSite, nullptr, nullptr},
        {kWebSection, prefix + "SecondaryAssetsSite", &m_secondaryAssetsSite, nullptr, nullptr},
        {kWebSection, prefix + "ProfilesSite", &m_profilesServer, nullptr, nullptr},
        {kWebSection, prefix + "AccountsComSite", &m_accountsServer, &m_accountsSites[0],
         &m_accountsSites[1]},
        {kWebSection, "AccountsNetSite", &m_accountsSites[kSecondDomainKey], nullptr, nullptr},
        {kWebSection, prefix + "ComSite", &m_webSites[0], &m_webSites[1], nullptr},
        {kWebSection, "NetSite", &m_webSites[kSecondDomainKey], nullptr, nullptr},
    };
    for (const IniValue& value : values) {
        std::string text;
        // A failed read stops the loading at once: rows already handled keep their new values, and
        // the sites are not selected.
        if (!ReadIniString(value.section, value.key, path, text)) {
            return false;
        }
        if (!IsHostName(text)) {
            BootWarning("ServerConfig::LoadIniOverrides - '%s' of '%s' is not a host name, ignored",
                        text.c_str(), value.key.c_str());
            // A rejected text costs only its own row, whose targets keep their earlier value.
            continue;
        }
        for (std::string* target : {value.first, value.second, value.third}) {
            if (target != nullptr) {
                *target = text;
            }
        }
    }
    // Selection must follow the loop, because it copies from the maps that the rows have just
    // changed.
    SelectSitesBySource();
    return true;
}

// Copies the acquisition class's entries into the two hosts that the game's command line uses.
// This overwrites m_accountsServer, so the map entry decides its final value. A class missing from
// either map falls back to key 0 for both, which keeps the pair consistent.
void ServerConfig::SelectSitesBySource()
{
    int32_t key = GetClientEnvironment().acquisitionClass;
    // Class 3 has no hosts of its own: it takes the hood's first-domain hosts.
    if (m_webSites.find(key) == m_webSites.end() || m_accountsSites.find(key) == m_accountsSites.end()) {
        key = 0;
    }
    m_webServer = m_webSites[key];
    m_accountsServer = m_accountsSites[key];
}

void ServerConfig::SetBuildNumber(const std::string& buildNumber)
{
    m_buildNumber = buildNumber;
    m_hasBuildNumber = true;
}

// Each option brings its own leading space, so the caller can append " -update" directly, and no
// switches give an empty string.
std::string ServerConfig::BuildRestartOptions() const
{
    const ClientEnvironment& environment = GetClientEnvironment();
    std::string options;
    if (m_debug) {
        options += " -debug";
    }
    if (m_useProxy) {
        options += " -useproxy";
    }
    if (environment.lite) {
        options += " -lite";
    }
    if (environment.minSpec) {
        options += " -minspec";
    }
    return options;
}

std::string ServerConfig::BuildGameCommandLine() const
{
    const ClientEnvironment& environment = GetClientEnvironment();
    std::string line = "-zor -usearchive";
    // The flag, not the text, decides: without a call to SetBuildNumber the option is left out
    // entirely.
    if (m_hasBuildNumber) {
        line += " -buildnumber " + m_buildNumber;
    }
    // The client is given assetServer here, not m_assetsSite.
    line += " -assetserver \"" + assetServer + "\"";
    line += FormatString(" -assetserverport %d", m_assetServerPort);
    line += " -assetscriptserver \"" + m_secondaryAssetsSite + "\"";
    if (m_useProxy) {
        line += " -useproxy";
    }
    if (m_debug) {
        line += " -debug";
    }
    line += " -authserver \"" + m_authServer + "\"";
    line += " -profileserver \"" + m_profilesServer + "\"";
    line += " -accountsserver " + m_accountsServer;
    line += " -webserver " + m_webServer;
    line += " -loggingserver \"" + m_loggingServer + "\"";
    if (environment.lite) {
        line += " -lite";
    }
    if (environment.minSpec) {
        line += " -minspec";
    }
    // Only the game client is told of a first install; BuildRestartOptions leaves it out, and a
    // restarted launcher works it out again in its constructor.
    if (m_firstInstall) {
        line += " -firstinstall";
    }
    return line;
}
