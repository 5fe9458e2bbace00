// The launcher's command-line options.
#include "bootstrap/CommandLine.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/InputChecks.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"

#include <cstdlib>

namespace {

// Turns the launcher's words into settings, launch flags and environment switches. Each word is
// looked up in one table, which gives its option and whether the next word belongs to it; a switch
// then applies it. Values that fail their check are logged and leave the earlier setting in place.
// The log level is adjusted after the walk, so the closing summary lines can appear in a debug
// run.
enum class Option {
    AssetServer,
    AssetServerPort,
    UseProxy,
    Update,
    Updated,
    Debug,
    DontUpdate,
    BuildNumber,
    SystemBuildNumber,
    Lite,
    MinSpec,
};

struct OptionEntry {
    const char* word;
    Option option;
    bool takesValue;
};

// A new option needs an enumerator, a row here and a case in ApplyCommandLine. Two words may share
// one option, as "-assetserver" and "-server" do.
const OptionEntry kOptions[] = {
    {"-assetserver", Option::AssetServer, true},
    {"-server", Option::AssetServer, true},
    {"-assetserverport", Option::AssetServerPort, true},
    {"-useproxy", Option::UseProxy, false},
    {"-update", Option::Update, false},
    {"-updated", Option::Updated, false},
    {"-debug", Option::Debug, false},
    {"-dontupdate", Option::DontUpdate, false},
    {"-buildnumber", Option::BuildNumber, true},
    {"-systembuildnumber", Option::SystemBuildNumber, true},
    {"-lite", Option::Lite, false},
    {"-minspec", Option::MinSpec, false},
};

// The comparison is exact and case-sensitive: "-updated" never matches "-update", and "-Lite" is
// unrecognised. Null means no match.
const OptionEntry* FindOption(const std::string& word)
{
    for (const OptionEntry& entry : kOptions) {
        if (word == entry.word) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void ApplyCommandLine(const std::vector<std::string>& arguments, const std::string& startDirectory,
                      ServerConfig& config, LaunchFlags& flags, CKest::BootLog& log)
{
    ClientEnvironment& environment = GetClientEnvironment();
    // Word 0 is the program itself. Words apply from left to right, so of two valid "-server"
    // options the later one wins.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        log.LogTrace(FormatString("Found parameter '%s'", word.c_str()));
        const OptionEntry* entry = FindOption(word);
        if (entry == nullptr) {
            log.LogInfo(FormatString("Unrecognised parameter '%s' ignored", word.c_str()));
            continue;
        }
        std::string value;
        if (entry->takesValue) {
            if (i + 1 >= arguments.size()) {
                // Leaves the whole loop, not just this word, but the lines after the loop still
                // run: "-debug -buildnumber" turns on debug and sets no build number.
                break;
            }
            // The next word is taken whatever it looks like. In "-buildnumber -debug" the value is
            // "-debug", which is refused as a number, and debug stays off.
            value = arguments[++i];
        }
        switch (entry->option) {
        case Option::AssetServer:
            if (IsHostName(value)) {
                config.assetServer = value;
            } else {
                log.LogWarning(FormatString(
                    "ApplyCommandLine - '%s' is not a host name, ignored", value.c_str()));
            }
            break;
        case Option::AssetServerPort:
            config.SetAssetServerPort(atoi(value.c_str()));
            break;
        case Option::UseProxy:
            config.SetUseProxy(true);
            break;
        case Option::Update:
            flags.updateMode = true;
            break;
        case Option::Updated:
            flags.updatedMode = true;
            break;
        case Option::Debug:
            config.SetDebug(true);
            log.LogInfo("Running with -debug");
            break;
        case Option::DontUpdate:
            flags.selfUpdateEnabled = false;
            if (!startDirectory.empty()) {
                // Relative paths used from here on, such as the "cache" folder of step 6, resolve
                // against the start directory. The ini overrides and the log were already opened
                // from the earlier folder.
                SetCurrentDirectoryW(Utf8ToWide(startDirectory).c_str());
            }
            break;
        case Option::BuildNumber:
        case Option::SystemBuildNumber:
            if (!IsBuildNumber(value)) {
                log.LogWarning(FormatString(
                    "ApplyCommandLine - build number '%s' is not a number, ignored",
                    value.c_str()));
                break;
            }
            // "-buildnumber" also sets the system build, so order matters: "-systembuildnumber 118
            // -buildnumber 120" ends with 120 for both, while the reverse order keeps 118 for the
            // system.
            if (entry->option == Option::BuildNumber) {
                config.SetBuildNumber(value);
            }
            flags.systemBuildNumber = value;
            flags.systemBuildGiven = true;
            break;
        case Option::Lite:
            environment.lite = true;
            break;
        case Option::MinSpec:
            environment.minSpec = true;
            break;
        }
    }

    // Tests the setting rather than the word, so debug turned on before the walk counts too.
    if (config.IsDebug()) {
        log.GetLogFile()->SetMinLevel(LogFile::kLevelTrace);
    }
    log.LogTrace(FormatString("Using asset server '%s:%d'", config.assetServer.c_str(),
                                     config.GetAssetServerPort()));
    log.LogTrace(config.UsesProxy() ? "Using IE configured proxy"
                                             : "Using direct connection (no proxy)");
}

void Bootstrapper::ParseCommandLine()
{
    ApplyCommandLine(m_arguments, m_startDirectory, m_config, m_flags, *m_bootLog);
}
