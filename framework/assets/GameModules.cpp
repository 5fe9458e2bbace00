// The module table, the enabled-module preference and the groups a user needs.
#include "framework/assets/GameModules.h"

#include "framework/assets/InstalledLanguages.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/PreferenceStore.h"

#include <memory>

namespace {

// Holds the table of game modules and works out which manifest groups this installation needs. The
// constructor expands the fixed rows into modules with their groups and language packs. The
// queries then combine the table with the stored module preference and the installed languages.
// The table itself does not change when a module is enabled: that lives in the preference, which
// is read anew on each query.
std::unique_ptr<GameModuleTable>& TableInstance()
{
    static std::unique_ptr<GameModuleTable> table;
    return table;
}

// The position is the language index stored in each pack and compared with the installed
// languages, so reordering the words would attach packs to the wrong language.
const char* const kLanguageWords[] = {"english", "french", "italian", "german",
                                      "dutch",   "spanish", "russian"};

struct ModuleRow {
    int32_t id;
    const char* name;
    bool optional;
    bool sharesCasino;
    const char* packSuffix;
};

// Each row adds a group named like the module, "common_casino" if it shares that, and one pack per
// language if it has a suffix: "_poker" with index 3 gives "german_poker". Several rows share
// "_minigame" and so name the same packs.
const ModuleRow kModuleRows[] = {
    {0x1, "common", false, false, nullptr},
    {0x4, "avatar", false, true, nullptr},
    {0x8, "poker", false, false, "_poker"},
    {0x40, "blackjack3d", false, true, "_blackjack"},
    {0x10, "euroroulette", false, true, "_roulette"},
    {0x100, "csp3d", false, true, "_minigame"},
    {0x80, "che3d", false, true, "_minigame"},
    {0x2000, "videopoker", true, false, "_minigame"},
    {0x200, "blackjack", true, false, "_minigame"},
    {0x800, "casinoholdem", true, false, "_minigame"},
    {0x400, "roulette", true, false, "_minigame"},
    {0x1000, "caribbeanstudpoker", true, false, "_minigame"},
};

// Whether one of the value's ';'-separated pieces is name; an empty piece matches nothing.
bool ListsName(const std::string& value, const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t end = value.find(';', start);
        size_t length = end == std::string::npos ? std::string::npos : end - start;
        // Whole pieces are compared, so "blackjack" is not found in "blackjack3d;poker". After a
        // trailing ';' start equals the length, which compare accepts as an empty piece.
        if (value.compare(start, length, name) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

}  // namespace

GameModuleTable& GameModuleTable::Instance()
{
    std::unique_ptr<GameModuleTable>& table = TableInstance();
    if (!table) {
        table.reset(new GameModuleTable);
    }
    return *table;
}

void GameModuleTable::ResetForTests()
{
    TableInstance().reset();
}

GameModuleTable::GameModuleTable()
{
    for (const ModuleRow& row : kModuleRows) {
        // Must come first: the calls below look the module up by id and silently do nothing if it
        // is missing.
        AddModule(row.id, row.name, row.optional);
        if (row.sharesCasino) {
            AddGroup(row.id, "common_casino");
        }
        if (row.packSuffix != nullptr) {
            AddLanguagePacks(row.id, row.packSuffix);
        }
    }
}

GameModule* GameModuleTable::FindModuleById(int32_t id)
{
    for (GameModule& module : modules) {
        if (module.id == id) {
            return &module;
        }
    }
    return nullptr;
}

void GameModuleTable::AddModule(int32_t id, const std::string& name, bool optional)
{
    modules.push_back(GameModule{id, name, optional, {}, {}});
    AddGroup(id, name);
}

void GameModuleTable::AddGroup(int32_t id, const std::string& group)
{
    if (GameModule* module = FindModuleById(id)) {
        module->groups.push_back(group);
    }
}

void GameModuleTable::AddLanguagePack(int32_t id, int32_t languageIndex, const std::string& packName)
{
    if (GameModule* module = FindModuleById(id)) {
        module->languagePacks.push_back(LanguagePack{languageIndex, packName});
    }
}

void GameModuleTable::AddLanguagePacks(int32_t id, const std::string& suffix)
{
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kLanguageWords) / sizeof(kLanguageWords[0])); ++i) {
        AddLanguagePack(id, i, kLanguageWords[i] + suffix);
    }
}

const GameModule* GameModuleTable::FindModule(const std::string& name) const
{
    for (const GameModule& module : modules) {
        if (module.name == name) {
            return &module;
        }
    }
    return nullptr;
}

bool GameModuleTable::IsModuleEnabled(const std::string& name) const
{
    // The preference can only add. A listed name counts as enabled even without a module of that
    // name, and leaving out a required module does not disable it.
    if (ListsName(GetPreferences().GetString(kGameModulesKey, ""), name)) {
        return true;
    }
    const GameModule* module = FindModule(name);
    return module != nullptr && !module->optional;
}

void GameModuleTable::EnableModule(const std::string& name)
{
    // Stops duplicates, needless entries for required modules and unknown names from entering the
    // preference.
    if (IsModuleEnabled(name) || FindModule(name) == nullptr) {
        return;
    }
    PreferenceStore& preferences = GetPreferences();
    std::string value = preferences.GetString(kGameModulesKey, "");
    // The first entry gets no separator: "" becomes "roulette", and then "roulette;blackjack".
    value = value.empty() ? name : value + ";" + name;
    preferences.SetString(kGameModulesKey, value, false);
    SavePreferences();
}

bool GameModuleTable::IsNeeded(const GameModule& module) const
{
    return !module.optional || IsModuleEnabled(module.name);
}

void GameModuleTable::CollectGroups(std::set<std::string>& groups) const
{
    if (GetClientEnvironment().lite) {
        // Comes in addition to the module groups, not in place of them.
        groups.insert("lite");
    }
    for (const GameModule& module : modules) {
        if (!IsNeeded(module)) {
            continue;
        }
        // The set absorbs repeats such as "common_casino", which several modules bring. Names
        // already in groups stay, so a caller can gather from more than one source.
        groups.insert(module.groups.begin(), module.groups.end());
        for (const LanguagePack& pack : module.languagePacks) {
            if (InstalledLanguages::Contains(pack.languageIndex)) {
                groups.insert(pack.packName);
            }
        }
    }
}

void GameModuleTable::CollectLanguagePackGroups(int32_t languageIndex, std::set<std::string>& groups) const
{
    for (const GameModule& module : modules) {
        if (!IsNeeded(module)) {
            continue;
        }
        for (const LanguagePack& pack : module.languagePacks) {
            // The installed languages are not consulted, so this also answers for a language that
            // is yet to be added.
            if (pack.languageIndex == languageIndex) {
                groups.insert(pack.packName);
            }
        }
    }
}
