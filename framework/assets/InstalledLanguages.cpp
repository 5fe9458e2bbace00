// The installed-language set over the module table and the asset manager's archive check.
#include "framework/assets/InstalledLanguages.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/GameModules.h"
#include "framework/core/ClientEnvironment.h"

#include <set>
#include <string>

namespace {

// Answers whether a language counts as installed from one process-wide set, which the first
// question fills. A language enters when an archive of its packs exists; the market's language
// enters regardless. Archives that appear later are not seen until Build runs again.
constexpr int32_t kLanguageCount = 7;
constexpr int32_t kFrench = 1;
constexpr int32_t kItalian = 2;

struct LanguageSet {
    std::set<int32_t> languages;
    bool built = false;
};

LanguageSet& Languages()
{
    static LanguageSet set;
    return set;
}

}  // namespace

bool InstalledLanguages::Contains(int32_t languageIndex)
{
    if (!Languages().built) {
        Build();
    }
    return Languages().languages.count(languageIndex) != 0;
}

void InstalledLanguages::Build()
{
    LanguageSet& set = Languages();
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        std::set<std::string> packs;
        GameModuleTable::Instance().CollectLanguagePackGroups(i, packs);
        for (const std::string& pack : packs) {
            // One present pack is enough for the language, so the rest are not asked about.
            if (g_assetManager != nullptr && g_assetManager->ArchiveExists(pack)) {
                set.languages.insert(i);
                break;
            }
        }
    }
    int32_t hood = GetClientEnvironment().hood;
    // Only the French and Italian hoods map to 1 and 2; every other value gives language 0.
    set.languages.insert(hood == HoodFrench ? kFrench : hood == HoodItalian ? kItalian : 0);
    set.built = true;
}

void InstalledLanguages::ResetForTests()
{
    Languages() = LanguageSet();
}
