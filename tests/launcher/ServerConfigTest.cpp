// Server configuration: defaults by hood and acquisition class, the registry's Hood and
// Installed values, the settings file and its value reader, and the two command lines it builds
// (golden texts). The registry cases write HKLM\Software\ZOR: the program runs in a private
// copy of the Wine prefix.
#include "bootstrap/IniFile.h"
#include "bootstrap/ServerConfig.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Registry.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Puts the client environment back as the first call found it.
class EnvironmentScope {
public:
    // Create this before the ServerConfig under test: the configuration picks its sites from these
    // shared settings, and its constructor may change the hood from the registry.
    EnvironmentScope(int hood, int acquisitionClass)
    {
        ClientEnvironment& environment = GetClientEnvironment();
        environment.hood = hood;
        environment.acquisitionClass = acquisitionClass;
        environment.lite = false;
        environment.minSpec = false;
    }
    // Writes fixed values, hood 1 and class 0 with both flags off, whatever was there before. This
    // also undoes a hood taken from the registry and flags that a test set by hand. Scopes should
    // not be nested, since the inner one would reset the outer one's values.
    ~EnvironmentScope()
    {
        ClientEnvironment& environment = GetClientEnvironment();
        environment.hood = 1;
        environment.acquisitionClass = 0;
        environment.lite = false;
        environment.minSpec = false;
    }
};

// Each test gets its own file layer, created before the body and destroyed after it, because the
// configuration looks for files on disk.
class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override { CreateFileALDirect(); }
    void TearDown() override { DestroyFileALDirect(); }
};

// The hosts expected for one pair of hood and acquisition class. Hosts that are the same for every
// pair are checked directly in the loop.
struct DefaultsRow {
    int hood;
    int acquisitionClass;
    const char* assetsSite;
    const char* profiles;
    const char* accounts;
    const char* web;
    // 12 for hood 1 and none for the other hoods.
    size_t fallbackHosts;
};

TEST_F(ServerConfigTest, DefaultsFollowHoodAndAcquisitionClass)
{
    // The hood chooses the assets and profiles hosts. Class 2 moves accounts and web to the .net
    // hosts, which have no hood part: hood 3 with class 2 pairs download.it.zor.example.com with
    // accounts.zor.example.net. Classes 0, 1 and 3 stay on .com.
    const DefaultsRow rows[] = {
        {1, 0, "download.zor.example.com", "profiles.zor.example.com", "accounts.zor.example.com",
         "www.zor.example.com", 12},
        {1, 1, "download.zor.example.com", "profiles.zor.example.com", "accounts.zor.example.com",
         "www.zor.example.com", 12},
        {1, 2, "download.zor.example.com", "profiles.zor.example.com", "accounts.zor.example.net",
         "www.zor.example.net", 12},
        {1, 3, "download.zor.example.com", "profiles.zor.example.com", "accounts.zor.example.com",
         "www.zor.example.com", 12},
        {2, 0, "download.fr.zor.example.com", "profiles.fr.zor.example.com", "accounts.fr.zor.example.com",
         "www.fr.zor.example.com", 0},
        {3, 2, "download.it.zor.example.com", "profiles.it.zor.example.com", "accounts.zor.example.net",
         "www.zor.example.net", 0},
        {3, 1, "download.it.zor.example.com", "profiles.it.zor.example.com", "accounts.it.zor.example.com",
         "www.it.zor.example.com", 0},
    };
    for (const DefaultsRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "hood " << row.hood << " class " << row.acquisitionClass);
        EnvironmentScope environment(row.hood, row.acquisitionClass);
        ServerConfig config;
        ScratchFolder empty;
        // A folder without a settings file is no error: the call returns true and the defaults
        // stay.
        ASSERT_TRUE(config.LoadIniOverrides(empty.Path()));
        EXPECT_EQ(config.GetAssetsSite(), row.assetsSite);
        // The public field starts out equal to the site but is separate from it. The command line
        // is built from the field, as the "port and server" row of the golden test shows.
        EXPECT_EQ(config.assetServer, row.assetsSite);
        EXPECT_EQ(config.GetProfilesServer(), row.profiles);
        EXPECT_EQ(config.GetAccountsServer(), row.accounts);
        EXPECT_EQ(config.GetWebServer(), row.web);
        EXPECT_EQ(config.GetFallbackHosts().size(), row.fallbackHosts);
        EXPECT_EQ(config.GetSecondaryAssetsSite(), "scripts.zor.example.com");
        EXPECT_EQ(config.GetAuthServer(), "auth.zor.example.com");
        EXPECT_EQ(config.GetLoggingServer(), ZOR_DEFAULT_LOGGING_SERVER);
        EXPECT_EQ(config.GetLoggingPort(), 8025);
        EXPECT_EQ(config.GetAssetServerPort(), 80);
        EXPECT_FALSE(config.UsesProxy());
        EXPECT_FALSE(config.HasBuildNumber());
    }
}

// Holds one text value under the launcher's key for the scope; null holds no value.
class RegistryValueScope {
public:
    // Deletes first, so that a null text really means an absent value, even if an earlier run left
    // one behind. Only the pointer to the name is kept, so the name must outlive the scope, as a
    // literal does.
    RegistryValueScope(const wchar_t* name, const wchar_t* text) : m_name(name)
    {
        Delete();
        if (text == nullptr) {
            return;
        }
        HKEY key = nullptr;
        // Writing needs rights on HKEY_LOCAL_MACHINE. If the key cannot be created the value
        // simply stays absent, and the expectation that depends on it fails. The view flag must
        // match the one in Delete, or a 32-bit and a 64-bit view could each hold their own value.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, nullptr, 0, KEY_SET_VALUE | kRegistryView,
                            nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            // The registry wants the size in bytes with the terminating zero included: "FR" is 3
            // characters of 2 bytes, so 6.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
    }
    ~RegistryValueScope() { Delete(); }
    // A copy would delete the value at its own end while the first scope still relies on it.
    RegistryValueScope(const RegistryValueScope&) = delete;
    RegistryValueScope& operator=(const RegistryValueScope&) = delete;

private:
    void Delete()
    {
        HKEY key = nullptr;
        // Opens without creating, so a missing key counts as nothing to delete. Only the value is
        // removed; a key made by the constructor stays.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZorRegistryKey, 0, KEY_SET_VALUE | kRegistryView, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, m_name);
            RegCloseKey(key);
        }
    }
    const wchar_t* m_name;
};

TEST_F(ServerConfigTest, HoodValueOfTheRegistry)
{
    struct Row {
        const wchar_t* value;
        int hoodBefore;
        int hoodAfter;
        const char* assetsSite;
    };
    // Only the exact texts FR and IT change the hood, to 2 and 3. Anything else keeps the hood
    // that was set before: the lower-case row starts from 3, so a comparison that ignored case
    // would show up as 2.
    const Row rows[] = {
        {nullptr, 1, 1, "download.zor.example.com"},
        {L"FR", 1, 2, "download.fr.zor.example.com"},
        {L"IT", 1, 3, "download.it.zor.example.com"},
        {L"fr", 3, 3, "download.it.zor.example.com"},
        {L"FRA", 2, 2, "download.fr.zor.example.com"},
        {L"", 1, 1, "download.zor.example.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hoodBefore);
        // The value has to be in place before the configuration is constructed, because the
        // constructor is what reads it and stores the hood in the shared environment.
        RegistryValueScope hood(L"Hood", row.value);
        EnvironmentScope environment(row.hoodBefore, 0);
        ServerConfig config;
        EXPECT_EQ(GetClientEnvironment().hood, row.hoodAfter);
        EXPECT_EQ(config.GetAssetsSite(), row.assetsSite);
        // The fallback hosts follow the hood after the registry was read, not the one set before
        // it.
        EXPECT_EQ(config.GetFallbackHosts().size(), row.hoodAfter == 1 ? 12u : 0u);
    }
}

TEST_F(ServerConfigTest, FirstInstallByRegistryAndCommonArchive)
{
    struct Row {
        const wchar_t* installed;
        bool archive;
        bool firstInstall;
    };
    // Either sign of an earlier installation is enough: the value "1" or the common archive on
    // disk. Other texts such as "0" and "yes" count as not installed.
    const Row rows[] = {
        {nullptr, false, true}, {nullptr, true, false}, {L"1", false, false},
        {L"0", false, true},    {L"yes", false, true},  {L"1", true, false},
    };
    ScratchFolder folder;
    // The archive is looked up relative to the current directory. This scope is declared after the
    // folder, so it ends first.
    CurrentDirectoryScope inFolder(folder.Path());
    CreateDirectoryW(L"cache", nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.installed ? "set" : "absent") << " archive " << row.archive);
        RegistryValueScope installed(L"Installed", row.installed);
        EnvironmentScope environment(1, 0);
        if (row.archive) {
            folder.WriteFile("cache/common.arc", "x");
        } else {
            // The row before may have left the archive in place, so it is removed explicitly.
            DeleteFileW(L"cache/common.arc");
        }
        EXPECT_EQ(ServerConfig().IsFirstInstall(), row.firstInstall);
    }
    // The archive goes first, since RemoveDirectoryW only removes an empty folder.
    DeleteFileW(L"cache/common.arc");
    RemoveDirectoryW(L"cache");
}

// Installed is not set here, so the first expectation needs it to be absent from the registry,
// which is how RegistryValueScope leaves it. The archive alone then turns the answer round.
TEST_F(ServerConfigTest, FirstInstallWithoutCommonArchive)
{
    ScratchFolder folder;
    CurrentDirectoryScope inFolder(folder.Path());
    EnvironmentScope environment(1, 0);
    EXPECT_TRUE(ServerConfig().IsFirstInstall());
    CreateDirectoryW(L"cache", nullptr);
    folder.WriteFile("cache/common.arc", "x");
    EXPECT_FALSE(ServerConfig().IsFirstInstall());
    DeleteFileW(L"cache/common.arc");
    RemoveDirectoryW(L"cache");
}

// The settings file as text from (section, key, value) rows.
std::string IniText(const std::vector<std::array<std::string, 3>>& rows)
{
    std::string text;
    std::string section;
    for (const auto& row : rows) {
        // A header is written only when the section changes, so rows of one section must stand
        // together or its header would appear twice. The first row of FullIni gives
        // [GameServerStrings] and then AuthServer=auth.ini.test.
        if (row[0] != section) {
            section = row[0];
            text += "[" + section + "]\r\n";
        }
        text += row[1] + "=" + row[2] + "\r\n";
    }
    return text;
}

// A settings file with every key the reader asks for. The prefix goes on five web keys only, so
// "French" gives FrenchAssetsSite, while the two game server keys and the two Net keys keep their
// plain names. Other tests pick rows by index and rely on this order matching the order of
// reading, so a new key belongs at its place in that order.
std::vector<std::array<std::string, 3>> FullIni(const std::string& prefix)
{
    return {
        {"GameServerStrings", "AuthServer", "auth.ini.test"},
        {"GameServerStrings", "LoggingServer", "log.ini.test"},
        {"WebConnectionStrings", prefix + "AssetsSite", "assets.ini.test"},
        {"WebConnectionStrings", prefix + "SecondaryAssetsSite", "scripts.ini.test"},
        {"WebConnectionStrings", prefix + "ProfilesSite", "profiles.ini.test"},
        {"WebConnectionStrings", prefix + "AccountsComSite", "accounts.ini.test"},
        {"WebConnectionStrings", "AccountsNetSite", "accounts.ini-net.test"},
        {"WebConnectionStrings", prefix + "ComSite", "www.ini.test"},
        {"WebConnectionStrings", "NetSite", "www.ini-net.test"},
    };
}

TEST_F(ServerConfigTest, OneValueOfTheSettingsFile)
{
    ScratchFolder folder;
    // Longer than the reader returns: of these 300 characters the first 254 come back, and the
    // call still counts as found.
    const std::string longValue(300, 'v');
    folder.WriteFile("zor.ini", "[S]\r\nkey=value one\r\nempty=\r\nlong=" + longValue + "\r\n");
    const std::string path = folder.Path() + "\\zor.ini";
    struct Row {
        const char* section;
        const char* key;
        bool found;
        std::string value;
    };
    // An empty value is treated like an absent key or section: the result is false.
    const Row rows[] = {
        {"S", "key", true, "value one"},
        {"S", "long", true, longValue.substr(0, 254)},
        {"S", "empty", false, ""},
        {"S", "absent", false, ""},
        {"Other", "key", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A marker that no value in the file equals. When nothing is found the output must still
        // hold it, so callers can pass in a default and keep it.
        std::string out = "untouched";
        EXPECT_EQ(ReadIniString(row.section, row.key, path, out), row.found);
        EXPECT_EQ(out, row.found ? row.value : std::string("untouched"));
    }
    std::string out = "untouched";
    // A missing file behaves like a missing key and leaves the output alone.
    EXPECT_FALSE(ReadIniString("S", "key", folder.Path() + "\\absent.ini", out));
    EXPECT_EQ(out, "untouched");
}

TEST_F(ServerConfigTest, CompleteSettingsFileReplacesEveryHost)
{
    struct Row {
        int hood;
        int acquisitionClass;
        const char* prefix;
        const char* accounts;
        const char* web;
    };
    // Class 2 takes accounts and web from the Net keys, which have no prefix, while the other
    // classes take them from the prefixed Com keys. The file carries both kinds in each row, so a
    // wrong choice shows in the value.
    const Row rows[] = {
        {1, 0, "", "accounts.ini.test", "www.ini.test"},
        {2, 1, "French", "accounts.ini.test", "www.ini.test"},
        {3, 2, "Italian", "accounts.ini-net.test", "www.ini-net.test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        EnvironmentScope environment(row.hood, row.acquisitionClass);
        ScratchFolder folder;
        folder.WriteFile("zor.ini", IniText(FullIni(row.prefix)));
        ServerConfig config;
        ASSERT_TRUE(config.LoadIniOverrides(folder.Path()));
        EXPECT_EQ(config.GetAuthServer(), "auth.ini.test");
        EXPECT_EQ(config.GetLoggingServer(), "log.ini.test");
        EXPECT_EQ(config.assetServer, "assets.ini.test");
        EXPECT_EQ(config.GetAssetsSite(), "assets.ini.test");
        EXPECT_EQ(config.GetSecondaryAssetsSite(), "scripts.ini.test");
        EXPECT_EQ(config.GetProfilesServer(), "profiles.ini.test");
        EXPECT_EQ(config.GetAccountsServer(), row.accounts);
        EXPECT_EQ(config.GetWebServer(), row.web);
        // A complete file also switches off the built-in fallback hosts, 12 of them for hood 1, so
        // no default host is tried beside the configured ones.
        EXPECT_TRUE(config.GetFallbackHosts().empty());
    }
}

// Leaves out or empties each of the nine keys in turn. Every key is required, even the Net keys
// that class 0 does not use. Reading goes in file order and stops at the first gap: values before
// it stay replaced, later ones keep their defaults.
TEST_F(ServerConfigTest, MissingOrEmptyValueStopsReadingWithFalse)
{
    const std::vector<std::array<std::string, 3>> full = FullIni("");
    for (size_t missing = 0; missing < full.size(); ++missing) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(full[missing][1] + (empty ? " empty" : " missing"));
            auto rows = full;
            if (empty) {
                // An empty value must have the same effect as a missing line, because the reader
                // reports both as not found.
                rows[missing][2] = "";
            } else {
                rows.erase(rows.begin() + missing);
            }
            EnvironmentScope environment(1, 0);
            ScratchFolder folder;
            folder.WriteFile("zor.ini", IniText(rows));
            ServerConfig config;
            EXPECT_FALSE(config.LoadIniOverrides(folder.Path()));
            // The index of the gap tells which hosts were already read. With a gap at 3, auth,
            // logging and assets come from the file, while scripts, profiles and accounts are
            // still the defaults.
            EXPECT_EQ(config.GetAuthServer(), missing > 0 ? "auth.ini.test" : "auth.zor.example.com");
            EXPECT_EQ(config.GetLoggingServer(), missing > 1 ? "log.ini.test" : ZOR_DEFAULT_LOGGING_SERVER);
            EXPECT_EQ(config.assetServer, missing > 2 ? "assets.ini.test" : "download.zor.example.com");
            EXPECT_EQ(config.GetAssetsSite(), missing > 2 ? "assets.ini.test" : "download.zor.example.com");
            EXPECT_EQ(config.GetSecondaryAssetsSite(),
                      missing > 3 ? "scripts.ini.test" : "scripts.zor.example.com");
            EXPECT_EQ(config.GetProfilesServer(), missing > 4 ? "profiles.ini.test" : "profiles.zor.example.com");
            EXPECT_EQ(config.GetAccountsServer(), missing > 5 ? "accounts.ini.test" : "accounts.zor.example.com");
            // The fallback hosts are dropped even when the very first key is missing, so a failed
            // load does not leave the object in its default state.
            EXPECT_TRUE(config.GetFallbackHosts().empty());
        }
    }
}

TEST_F(ServerConfigTest, UnknownWorkingDirectoryNeverReadsTheDriveRoot)
{
    // An incomplete settings file at the root of the current drive would be fatal if read.
    ScratchFolder folder;
    // The root file is written to the drive of the scratch folder, so that drive must also be the
    // current one. Otherwise a path starting at the root would look elsewhere and the test would
    // prove nothing.
    CurrentDirectoryScope current(folder.Path());
    struct RootIni {
        std::string path;
        // The file lies outside the scratch folder, so it has its own clean-up. A destructor runs
        // even when the assertion below leaves the test early.
        ~RootIni() { std::remove(path.c_str()); }
    } rootIni{folder.Path().substr(0, 3) + "zor.ini"};
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next line reads it.
    std::ofstream(rootIni.path, std::ios::binary) << IniText({{"GameServerStrings", "AuthServer", "auth.ini.test"}});
    // A control step: the drive alone, such as C:, leads to the root file, and its single key
    // makes loading fail. So the file really is there to be found.
    ASSERT_FALSE(ServerConfig().LoadIniOverrides(folder.Path().substr(0, 2)));
    EnvironmentScope environment(1, 0);
    ServerConfig config;
    // An empty folder name must count as unknown and keep the defaults. Put in front of a
    // backslash and zor.ini it would name the root of the current drive.
    EXPECT_TRUE(config.LoadIniOverrides(""));
    EXPECT_EQ(config.GetAuthServer(), "auth.zor.example.com");
    EXPECT_EQ(config.GetAssetsSite(), "download.zor.example.com");
}

// A hood other than 1 does not fall back to the plain key names. With hood 2 the reader wants
// FrenchAssetsSite, finds only AssetsSite and returns false.
TEST_F(ServerConfigTest, OtherHoodNeedsPrefixedKeys)
{
    for (int hood : {2, 3}) {
        SCOPED_TRACE(hood);
        EnvironmentScope environment(hood, 0);
        ScratchFolder folder;
        folder.WriteFile("zor.ini", IniText(FullIni("")));
        ServerConfig config;
        EXPECT_FALSE(config.LoadIniOverrides(folder.Path()));
    }
}

TEST_F(ServerConfigTest, ValueThatIsNotAHostKeepsTheEarlierValue)
{
    // Spaces, quotes, a leading dash, a path and a port are all refused. The web server goes into
    // the game's command line without quotes, so a value such as "a -debug" would otherwise add a
    // switch of its own.
    const char* const refused[] = {"two words.test", "quo\"ted.test", "-x", "host.test/path", "a -debug",
                                   "host.test:81"};
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        auto rows = FullIni("");
        // Rows 2 and 7 of FullIni are AssetsSite and ComSite, the assets and web hosts for hood 1
        // and class 0.
        rows[2][2] = value;
        rows[7][2] = value;
        EnvironmentScope environment(1, 0);
        ScratchFolder folder;
        folder.WriteFile("zor.ini", IniText(rows));
        ServerConfig config;
        // Unlike a missing or empty value, a refused one does not stop the reading or make it
        // fail; only that host keeps its default.
        EXPECT_TRUE(config.LoadIniOverrides(folder.Path()));
        EXPECT_EQ(config.assetServer, "download.zor.example.com");
        EXPECT_EQ(config.GetAssetsSite(), "download.zor.example.com");
        EXPECT_EQ(config.GetWebServer(), "www.zor.example.com");
        // The other rows are still taken over, so one refused value does not discard the file.
        EXPECT_EQ(config.GetAuthServer(), "auth.ini.test");
    }
}

// The accounts and web hosts stand without quotes while the other hosts are quoted. The logging
// macro has to be a string literal, because it is joined to its neighbours when the file is
// compiled.
const char kBaseGameLine[] =
    "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
    " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
    " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
    " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\"";

TEST_F(ServerConfigTest, GameCommandLineGolden)
{
    struct Row {
        const char* name;
        // Makes the row's one change after the configuration was built with its defaults. A plain
        // function pointer is enough because the lambdas capture nothing.
        void (*apply)(ServerConfig&);
        const char* expected;
    };
    // Each row holds the full text, so the place of a switch is checked as well as its presence.
    // The build number comes before the asset server, -useproxy and -debug follow the script
    // server, and -lite, -minspec and -firstinstall go at the very end.
    const Row rows[] = {
        {"base", [](ServerConfig&) {}, kBaseGameLine},
        {"build number", [](ServerConfig& c) { c.SetBuildNumber("123"); },
         "-zor -usearchive -buildnumber 123 -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\""},
        {"port and server", [](ServerConfig& c) { c.SetAssetServerPort(8080); c.assetServer = "cmd.test"; },
         "-zor -usearchive -assetserver \"cmd.test\" -assetserverport 8080"
         " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\""},
        {"proxy", [](ServerConfig& c) { c.SetUseProxy(true); },
         "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -useproxy -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\""},
        {"debug", [](ServerConfig& c) { c.SetDebug(true); },
         "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -debug -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\""},
        {"lite", [](ServerConfig&) { GetClientEnvironment().lite = true; },
         "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\" -lite"},
        {"minspec", [](ServerConfig&) { GetClientEnvironment().minSpec = true; },
         "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\" -minspec"},
        {"first install", [](ServerConfig& c) { c.SetFirstInstall(true); },
         "-zor -usearchive -assetserver \"download.zor.example.com\" -assetserverport 80"
         " -assetscriptserver \"scripts.zor.example.com\" -authserver \"auth.zor.example.com\""
         " -profileserver \"profiles.zor.example.com\" -accountsserver accounts.zor.example.com"
         " -webserver www.zor.example.com -loggingserver \"" ZOR_DEFAULT_LOGGING_SERVER "\" -firstinstall"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Also clears the lite and minspec flags that the row before may have set through the
        // shared environment.
        EnvironmentScope environment(1, 0);
        ServerConfig config;
        config.SelectSitesBySource();
        // Without this the result would depend on the machine: with no Installed value and no
        // common archive every line would end in -firstinstall.
        config.SetFirstInstall(false);
        row.apply(config);
        EXPECT_EQ(config.BuildGameCommandLine(), row.expected);
    }
}

// These options are passed on when the launcher restarts itself, so each switch starts with a
// space and the text can be joined to others. With nothing set the text is empty.
TEST_F(ServerConfigTest, RestartOptionsCarryOnlyTheFourSwitches)
{
    struct Row {
        bool debug, proxy, lite, minSpec;
        const char* expected;
    };
    // The order is fixed, whichever switches are on: -debug, -useproxy, -lite, -minspec.
    const Row rows[] = {
        {false, false, false, false, ""},
        {true, false, false, false, " -debug"},
        {false, true, false, false, " -useproxy"},
        {false, false, true, false, " -lite"},
        {false, false, false, true, " -minspec"},
        {true, true, true, true, " -debug -useproxy -lite -minspec"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EnvironmentScope environment(1, 0);
        ServerConfig config;
        // The build number and the port are set in every row although no expected text contains
        // them. If either were carried over, even the first row would fail.
        config.SetBuildNumber("77");
        config.SetAssetServerPort(99);
        config.SetDebug(row.debug);
        config.SetUseProxy(row.proxy);
        // Set after the configuration was constructed, so the options have to be built from the
        // environment as it is at the time of the call.
        GetClientEnvironment().lite = row.lite;
        GetClientEnvironment().minSpec = row.minSpec;
        EXPECT_EQ(config.BuildRestartOptions(), row.expected);
    }
}

}  // namespace
