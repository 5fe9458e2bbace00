// Every server address and switch the launcher uses itself or hands to the game client, built
// from the hood's defaults, then "zor.ini", then the command line. A member of the launcher's
// main object; written on the main thread during start-up, read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ServerConfig {
public:
    // Defaults by hood; needs the process-wide plain-directory file system.
    ServerConfig();
    ~ServerConfig();

    // Applies "zor.ini" in the working directory; false when the file exists but lacks a value
    // (what was read before stays). A value that is not a host name is refused with a log line
    // and the earlier value stays.
    bool LoadIniOverrides(const std::string& workingDirectory);
    // Web and accounts hosts by the client environment's acquisition class.
    void SelectSitesBySource();

    // Options for a respawned launcher: " -debug", " -useproxy", " -lite", " -minspec".
    std::string BuildRestartOptions() const;
    // The game client's parameters, beginning "-zor -usearchive".
    std::string BuildGameCommandLine() const;

    const std::string& GetAssetsSite() const { return m_assetsSite; }
    const std::string& GetSecondaryAssetsSite() const { return m_secondaryAssetsSite; }
    void SetSecondaryAssetsSite(const std::string& host) { m_secondaryAssetsSite = host; }
    int32_t GetAssetServerPort() const { return m_assetServerPort; }
    void SetAssetServerPort(int32_t port) { m_assetServerPort = port; }
    bool UsesProxy() const { return m_useProxy; }
    void SetUseProxy(bool useProxy) { m_useProxy = useProxy; }
    bool IsDebug() const { return m_debug; }
    void SetDebug(bool debug) { m_debug = debug; }
    bool IsFirstInstall() const { return m_firstInstall; }
    void SetFirstInstall(bool firstInstall) { m_firstInstall = firstInstall; }
    const std::string& GetLoggingServer() const { return m_loggingServer; }
    int32_t GetLoggingPort() const { return m_loggingPort; }
    const std::string& GetWebServer() const { return m_webServer; }
    bool HasBuildNumber() const { return m_hasBuildNumber; }
    const std::string& GetBuildNumber() const { return m_buildNumber; }
    void SetBuildNumber(const std::string& buildNumber);
    void SetAccountsSite(int32_t key, const std::string& host) { m_accountsSites[key] = host; }
    void SetWebSite(int32_t key, const std::string& host) { m_webSites[key] = host; }

    const std::vector<std::string>& GetFallbackHosts() const { return m_fallbackHosts; }
    void SetFallbackHosts(const std::vector<std::string>& hosts) { m_fallbackHosts = hosts; }
    const std::string& GetAuthServer() const { return m_authServer; }
    const std::string& GetProfilesServer() const { return m_profilesServer; }
    const std::string& GetAccountsServer() const { return m_accountsServer; }

    // Tried first by the server choice and passed to the game client; assigned directly.
    std::string assetServer;

private:
    std::string m_assetsSite;
    std::string m_secondaryAssetsSite;
    std::string m_authServer;
    std::string m_profilesServer;
    std::string m_accountsServer;
    std::string m_webServer;
    std::string m_loggingServer;
    int32_t m_assetServerPort;
    bool m_useProxy;
    int32_t m_loggingPort;
    std::vector<std::string> m_fallbackHosts;
    std::map<int32_t, std::string> m_webSites;
    std::map<int32_t, std::string> m_accountsSites;
    std::string m_buildNumber;
    bool m_hasBuildNumber;
    bool m_debug;
    bool m_firstInstall;
};
