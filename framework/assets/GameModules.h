// The game modules: a fixed table of twelve modules, their archive groups and language packs,
// the optional ones enabled through the preference "games/modules", and the set of archive
// groups a user needs. One table for the process, built on first use; main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>

struct LanguagePack {
    int32_t languageIndex;
    std::string packName;
};

struct GameModule {
    int32_t id;
    std::string name;
    bool optional;
    std::list<std::string> groups;
    std::list<LanguagePack> languagePacks;
};

class GameModuleTable {
public:
    static GameModuleTable& Instance();
    // Tests only: drops the table, so the next Instance builds it anew.
    static void ResetForTests();

    void AddModule(int32_t id, const std::string& name, bool optional);
    void AddGroup(int32_t id, const std::string& group);
    void AddLanguagePack(int32_t id, int32_t languageIndex, const std::string& packName);
    // The seven packs "<language word><suffix>" in language order.
    void AddLanguagePacks(int32_t id, const std::string& suffix);

    // Null when no module has exactly this name.
    const GameModule* FindModule(const std::string& name) const;
    // Listed in "games/modules", or a module of the table that is not optional.
    bool IsModuleEnabled(const std::string& name) const;
    // Appends an optional module of the table to "games/modules" and saves the preferences.
    void EnableModule(const std::string& name);
    // "lite" in lite mode, then every group and installed-language pack of the needed modules.
    void CollectGroups(std::set<std::string>& groups) const;
    void CollectLanguagePackGroups(int32_t languageIndex, std::set<std::string>& groups) const;

    std::list<GameModule> modules;

private:
    GameModuleTable();
    GameModule* FindModuleById(int32_t id);
    bool IsNeeded(const GameModule& module) const;
};

// The preference key of the enabled optional modules.
inline constexpr char kGameModulesKey[] = "games/modules";
