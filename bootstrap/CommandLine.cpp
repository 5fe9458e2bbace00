// Bootstrapper::ParseCommandLine: the launcher's options, applied to the settings and flags.
#include "bootstrap/Bootstrapper.h"

#include "bootstrap/InputChecks.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"

#include <cstdlib>

namespace {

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

void Bootstrapper::ParseCommandLine()
{
    ClientEnvironment& environment = GetClientEnvironment();
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        const std::string& word = m_arguments[i];
        m_bootLog->LogTrace(FormatString("Found parameter '%s'", word.c_str()));
        const OptionEntry* entry = FindOption(word);
        if (entry == nullptr) {
            m_bootLog->LogInfo(FormatString("Unrecognised parameter '%s' ignored", word.c_str()));
            continue;
        }
        std::string value;
        if (entry->takesValue) {
            if (i + 1 >= m_arguments.size()) {
                break;
            }
            value = m_arguments[++i];
        }
        switch (entry->option) {
        case Option::AssetServer:
            if (IsHostName(value)) {
                m_config.assetServer = value;
            } else {
                m_bootLog->LogWarning(FormatString(
                    "Bootstrapper::ParseCommandLine - '%s' is not a host name, ignored", value.c_str()));
            }
            break;
        case Option::AssetServerPort:
            m_config.SetAssetServerPort(atoi(value.c_str()));
            break;
        case Option::UseProxy:
            m_config.SetUseProxy(true);
            break;
        case Option::Update:
            m_updateMode = true;
            break;
        case Option::Updated:
            m_updatedMode = true;
            break;
        case Option::Debug:
            m_config.SetDebug(true);
            m_bootLog->LogInfo("Running with -debug");
            break;
        case Option::DontUpdate:
            m_selfUpdateEnabled = false;
            if (!m_startDirectory.empty()) {
                SetCurrentDirectoryW(NarrowToWide(m_startDirectory).c_str());
            }
            break;
        case Option::BuildNumber:
        case Option::SystemBuildNumber:
            if (!IsBuildNumber(value)) {
                m_bootLog->LogWarning(FormatString(
                    "Bootstrapper::ParseCommandLine - build number '%s' is not a number, ignored",
                    value.c_str()));
                break;
            }
            if (entry->option == Option::BuildNumber) {
                m_config.SetBuildNumber(value);
            }
            m_systemBuildNumber = value;
            m_systemBuildGiven = true;
            break;
        case Option::Lite:
            environment.lite = true;
            break;
        case Option::MinSpec:
            environment.minSpec = true;
            break;
        }
    }

    if (m_config.IsDebug()) {
        m_bootLog->GetLogFile()->SetMinLevel(LogFile::kLevelTrace);
    }
    m_bootLog->LogTrace(FormatString("Using asset server '%s:%d'", m_config.assetServer.c_str(),
                                     m_config.GetAssetServerPort()));
    m_bootLog->LogTrace(m_config.UsesProxy() ? "Using IE configured proxy"
                                             : "Using direct connection (no proxy)");
}
