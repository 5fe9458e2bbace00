// The launcher's command line: every option once, value options as the last word, unknown
// words, refused values, and "-dontupdate" going back to the start directory.
#include "bootstrap/CommandLine.h"
#include "bootstrap/InputChecks.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/launcher/TestSupport.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs ApplyCommandLine over word lists and checks where the outcome lands: the ServerConfig, the
// LaunchFlags, the shared client environment and the log lines. The table test starts from default
// expectations, applies one change per row and compares them after a run with fresh objects.
// Because the client environment outlives a run, the fixture clears its two switches around a test
// and the table clears them again before a row. Two more fixture tests cover the log level and the
// working directory. The InputChecks tests call the host and build number checks directly and need
// no fixture.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateFileALDirect();
        ResetEnvironment();
    }
    void TearDown() override
    {
        ResetEnvironment();
        DestroyFileALDirect();
    }
    // Puts back only lite and minSpec. liteAssets is left alone, and the table expects it to be
    // true after every row.
    static void ResetEnvironment()
    {
        GetClientEnvironment().lite = false;
        GetClientEnvironment().minSpec = false;
    }
};

// The defaults describe a run without options, so a row states only what differs from that. The
// "program only" row uses them unchanged.
struct Expected {
    std::string assetServer = "download.zor.example.com";
    int port = 80;
    bool proxy = false;
    bool debug = false;
    bool update = false;
    bool updated = false;
    bool selfUpdate = true;
    bool systemBuildGiven = false;
    std::string systemBuild;
    bool hasBuild = false;
    std::string build;
    bool lite = false;
    bool minSpec = false;
    std::vector<std::string> unrecognised;
    // Counts log lines starting with "ApplyCommandLine - ". A refused value still counts in
    // values, because its word was consumed, while the setting it was meant for keeps its default.
    size_t refusals = 0;
    // Words taken as values, which get no line of their own.
    size_t values = 0;
};

struct Row {
    const char* name;
    std::vector<std::string> words;
    Expected expected;
};

// Takes a plain function pointer, so the lambdas in the table must capture nothing.
Expected With(void (*change)(Expected&))
{
    Expected expected;
    change(expected);
    return expected;
}

TEST_F(CommandLineTest, OptionsTable)
{
    const Row rows[] = {
        {"program only", {}, Expected()},
        {"-assetserver", {"-assetserver", "cmd.example.test"},
         With([](Expected& e) { e.values = 1; e.assetServer = "cmd.example.test"; })},
        {"-server", {"-server", "10.1.2.3"}, With([](Expected& e) { e.values = 1; e.assetServer = "10.1.2.3"; })},
        {"-assetserverport", {"-assetserverport", "8080"}, With([](Expected& e) { e.values = 1; e.port = 8080; })},
        {"-assetserverport not a number", {"-assetserverport", "abc"}, With([](Expected& e) { e.values = 1; e.port = 0; })},
        {"-useproxy", {"-useproxy"}, With([](Expected& e) { e.proxy = true; })},
        {"-update", {"-update"}, With([](Expected& e) { e.update = true; })},
        {"-updated", {"-updated"}, With([](Expected& e) { e.updated = true; })},
        {"-debug", {"-debug"}, With([](Expected& e) { e.debug = true; })},
        {"-dontupdate", {"-dontupdate"}, With([](Expected& e) { e.selfUpdate = false; })},
        {"-buildnumber", {"-buildnumber", "123"}, With([](Expected& e) { e.values = 1;
             // "-buildnumber" fills the system build number as well as the build number, whereas
             // "-systembuildnumber" in the next row leaves HasBuildNumber false.
             e.hasBuild = true;
             e.build = "123";
             e.systemBuildGiven = true;
             e.systemBuild = "123";
         })},
        {"-systembuildnumber", {"-systembuildnumber", "456"}, With([](Expected& e) { e.values = 1;
             e.systemBuildGiven = true;
             e.systemBuild = "456";
         })},
        {"-lite", {"-lite"}, With([](Expected& e) { e.lite = true; })},
        {"-minspec", {"-minspec"}, With([](Expected& e) { e.minSpec = true; })},
        {"value option last: -assetserver", {"-assetserver"}, Expected()},
        {"value option last: -assetserverport", {"-assetserverport"}, Expected()},
        {"value option last: -buildnumber", {"-buildnumber"}, Expected()},
        {"value option last: -systembuildnumber", {"-systembuildnumber"}, Expected()},
        {"unknown words", {"bogus", "-Debug", "-LITE"},
         With([](Expected& e) { e.unrecognised = {"bogus", "-Debug", "-LITE"}; })},
        {"a value is never an option", {"-assetserverport", "-lite", "-minspec"},
         With([](Expected& e) { e.values = 1;
             // "-lite" is consumed as the port and reads as 0, just as "abc" does, so lite stays
             // false. The walk then goes on with "-minspec" as an ordinary option.
             e.port = 0;
             e.minSpec = true;
         })},
        {"host with a blank refused", {"-assetserver", "a.test -debug"}, With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"host with a quote refused", {"-server", "a.test\" -x \""}, With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"option as host refused", {"-assetserver", "-debug"}, With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"host with a path refused", {"-assetserver", "a.test/../x"}, With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"build number with letters refused", {"-buildnumber", "12x"}, With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"build number with a path refused", {"-systembuildnumber", "1/../../x"},
         With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"build number with an option refused", {"-buildnumber", "1 -debug"},
         With([](Expected& e) { e.values = 1; e.refusals = 1; })},
        {"later value wins", {"-assetserver", "one.test", "-server", "two.test"},
         With([](Expected& e) { e.values = 2; e.assetServer = "two.test"; })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A "-lite" or "-minspec" row would otherwise leave its switch set for the rows after it.
        ResetEnvironment();
        // The first word stands for the program's path; options are expected from index 1 on.
        std::vector<std::string> arguments = {"Z:\\install\\zor.exe"};
        arguments.insert(arguments.end(), row.words.begin(), row.words.end());
        ServerConfig config;
        LaunchFlags flags;
        RecordingLog log;
        // The start directory is the current one, so the "-dontupdate" row does not move the
        // process elsewhere.
        std::string current = CurrentDirectory();
        ApplyCommandLine(arguments, current, config, flags, log);

        const Expected& e = row.expected;
        EXPECT_EQ(config.assetServer, e.assetServer);
        // The assets site keeps its default even in rows that change the asset server; the two are
        // separate settings.
        EXPECT_EQ(config.GetAssetsSite(), "download.zor.example.com");
        EXPECT_EQ(config.GetAssetServerPort(), e.port);
        EXPECT_EQ(config.UsesProxy(), e.proxy);
        EXPECT_EQ(config.IsDebug(), e.debug);
        EXPECT_EQ(flags.updateMode, e.update);
        EXPECT_EQ(flags.updatedMode, e.updated);
        EXPECT_EQ(flags.selfUpdateEnabled, e.selfUpdate);
        EXPECT_EQ(flags.systemBuildGiven, e.systemBuildGiven);
        EXPECT_EQ(flags.systemBuildNumber, e.systemBuild);
        EXPECT_EQ(config.HasBuildNumber(), e.hasBuild);
        EXPECT_EQ(config.GetBuildNumber(), e.build);
        EXPECT_EQ(GetClientEnvironment().lite, e.lite);
        EXPECT_EQ(GetClientEnvironment().minSpec, e.minSpec);
        EXPECT_TRUE(GetClientEnvironment().liteAssets);

        // With the program name alone there is no index 1, so index 0 is used to stay in range and
        // no line is expected. Otherwise the first word after the program must be logged exactly
        // once.
        EXPECT_EQ(log.Count("Found parameter '" + arguments[1 < arguments.size() ? 1 : 0] + "'"),
                  arguments.size() > 1 ? 1u : 0u);
        // Words after the program are logged unless they were taken as values. For "later value
        // wins" there are five words, less the program and two values, which leaves two lines.
        // Unrecognised words get this line too.
        EXPECT_EQ(log.CountContaining("Found parameter '"), arguments.size() - 1 - e.values);
        size_t unrecognisedLines = log.CountContaining("Unrecognised parameter");
        // The total is checked as well as the single words, so an extra complaint about a word the
        // row does not list also fails.
        EXPECT_EQ(unrecognisedLines, e.unrecognised.size());
        for (const std::string& word : e.unrecognised) {
            EXPECT_EQ(log.Count("Unrecognised parameter '" + word + "' ignored"), 1u) << word;
        }
        EXPECT_EQ(log.CountContaining("ApplyCommandLine - "), e.refusals);
        EXPECT_EQ(log.Count("Running with -debug"), e.debug ? 1u : 0u);
        // The line shows the settings after the walk: a refused host appears as the default
        // server, and the port "abc" as ":0".
        EXPECT_EQ(log.Count("Using asset server '" + e.assetServer + ":" + std::to_string(e.port) + "'"), 1u);
        EXPECT_EQ(log.Count(e.proxy ? "Using IE configured proxy" : "Using direct connection (no proxy)"), 1u);
    }
}

TEST_F(CommandLineTest, DebugLowersTheLogLevelAfterTheWalk)
{
    for (bool debug : {false, true}) {
        ServerConfig config;
        LaunchFlags flags;
        RecordingLog log;
        // Starts from a level other than 0, so that a 0 afterwards can only come from "-debug".
        // Without the option the 100 must survive.
        log.GetLogFile()->SetMinLevel(100);
        std::vector<std::string> arguments = {"zor.exe"};
        if (debug) {
            arguments.push_back("-debug");
        }
        ApplyCommandLine(arguments, std::string(), config, flags, log);
        EXPECT_EQ(log.GetLogFile()->GetMinLevel(), debug ? 0u : 100u);
    }
}

TEST_F(CommandLineTest, DontUpdateGoesBackToTheStartDirectory)
{
    ScratchFolder start;
    ScratchFolder launcherFolder;
    // Declared after both folders and so destroyed before them.
    CurrentDirectoryScope inLauncherFolder(launcherFolder.Path());
    for (const std::string& startDirectory : {start.Path(), std::string()}) {
        // The first pass ends in the start folder, so the second must be put back into the
        // launcher's folder before it runs.
        SetCurrentDirectoryW(Utf8ToWide(launcherFolder.Path()).c_str());
        ServerConfig config;
        LaunchFlags flags;
        RecordingLog log;
        ApplyCommandLine({"zor.exe", "-dontupdate"}, startDirectory, config, flags, log);
        // An empty start directory means there is nowhere to go back to: the process stays where
        // it was, and self-update is still switched off.
        EXPECT_EQ(CurrentDirectory(), startDirectory.empty() ? launcherFolder.Path() : startDirectory);
        EXPECT_FALSE(flags.selfUpdateEnabled);
    }
}

TEST(InputChecks, HostNames)
{
    struct Row {
        const char* text;
        bool host;
    };
    const Row rows[] = {
        {"example.com", true},
        {"a", true},
        {"download.zor.example.com", true},
        {"my_host-1.test", true},
        {"127.0.0.1", true},
        {"[::1]", true},
        {"[2001:db8::1]", true},
        {"", false},
        {"-debug", false},
        {"a b", false},
        {"a\"b", false},
        {"a'b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:80", false},
        {"a..b", false},
        {".a", false},
        {"a.", false},
        {"a-.b", false},
        {"a.-b", false},
        {"a\tb", false},
        {"a%20b", false},
        {"[::1", false},
        {"[]", false},
        {"[1.2.3.4]", false},
        {"[::1] -x", false},
        {"caf\xc3\xa9.test", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsHostName(row.text), row.host) << row.text;
    }
    // The limit for one label lies between these two: 63 characters pass and 64 do not.
    EXPECT_TRUE(IsHostName(std::string(63, 'a') + ".test"));
    EXPECT_FALSE(IsHostName(std::string(64, 'a') + ".test"));
    std::string longest;
    // The length grows 1, 3, 5 and so on, so it stops at exactly 253 with an "a" at the end.
    // Adding one more "a" only makes the last label "aa", which is valid in itself, so the refusal
    // below is due to the total length.
    while (longest.size() < 253) {
        longest += longest.empty() ? "a" : ".a";
    }
    EXPECT_TRUE(IsHostName(longest.substr(0, 253)));
    EXPECT_FALSE(IsHostName(longest.substr(0, 253) + "a"));
}

TEST(InputChecks, BuildNumbers)
{
    struct Row {
        const char* text;
        bool number;
    };
    // Only digits pass, with no sign, blank or dot. Leading zeros are fine, and the twenty-digit
    // row exceeds the signed 64-bit maximum, so acceptance must not depend on fitting that type.
    const Row rows[] = {
        {"0", true}, {"123", true}, {"0042", true}, {"12345678901234567890", true}, {"", false},
        {"12x", false}, {"-1", false}, {"+1", false}, {"1 2", false}, {"1/2", false}, {"1.2", false},
        {"../1", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsBuildNumber(row.text), row.number) << row.text;
    }
}

}  // namespace
