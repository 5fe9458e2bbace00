// The game modules: enabled modules and the preference they are kept in, the groups a user
// needs by market, lite mode, present pack archives and enabled modules, and the installed
// languages.
#include "framework/assets/GameModules.h"
#include "framework/assets/InstalledLanguages.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/PreferenceStore.h"
#include "tests/assets/AssetTestSupport.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class GameModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT failing in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(scratch.folder.IsCreated());
        environment.hood = HoodDefault;
        environment.lite = false;
    }
    void TearDown() override
    {
        // The environment is reached by reference and outlives the fixture, so market and lite
        // mode are put back here as well as in SetUp; otherwise a test that changes them would
        // affect whatever runs next.
        environment.hood = HoodDefault;
        environment.lite = false;
    }

    std::string Modules() { return GetPreferences().GetString(kGameModulesKey, "<none>"); }

    AssetScratch scratch;
    ClientEnvironment& environment = GetClientEnvironment();
};


TEST_F(GameModulesTest, TableOfTwelveModules)
{
    const GameModuleTable& table = GameModuleTable::Instance();
    ASSERT_EQ(table.modules.size(), 12u);
    std::vector<std::string> names;
    int optional = 0;
    for (const GameModule& module : table.modules) {
        names.push_back(module.name);
        optional += module.optional ? 1 : 0;
        // A module's own name always leads its group list; extra groups follow, as "common_casino"
        // does for "avatar".
        EXPECT_EQ(module.groups.front(), module.name);
        // Language packs come as a full set of seven or not at all. For poker the last is index 6,
        // so the indices checked below end where a set counted from 0 would.
        EXPECT_TRUE(module.languagePacks.empty() || module.languagePacks.size() == 7u) << module.name;
    }
    EXPECT_EQ(names, std::vector<std::string>({"common", "avatar", "poker", "blackjack3d", "euroroulette",
                                               "csp3d", "che3d", "videopoker", "blackjack", "casinoholdem",
                                               "roulette", "caribbeanstudpoker"}));
    EXPECT_EQ(optional, 5);
    const GameModule* poker = table.FindModule("poker");
    ASSERT_NE(poker, nullptr);
    EXPECT_EQ(poker->id, 0x8);
    EXPECT_EQ(poker->languagePacks.back().packName, "russian_poker");
    EXPECT_EQ(poker->languagePacks.back().languageIndex, 6);
    // Lookup is case-sensitive and reports a miss as null, so callers have to check the result.
    EXPECT_EQ(table.FindModule("Poker"), nullptr);
    EXPECT_EQ(table.FindModule("avatar")->groups, std::list<std::string>({"avatar", "common_casino"}));
}

TEST_F(GameModulesTest, EnabledModulesByPreference)
{
    struct Row {
        const char* value;
        const char* name;
        bool enabled;
    };
    // Poker counts as enabled even with an empty preference, while roulette must be listed.
    // Entries are compared whole and with case: "roulettex" does not enable "roulette". Empty
    // entries between or around semicolons are skipped, and an empty name never matches one. A
    // listed name counts even when no module has it, as the "unknown" row shows, so this check is
    // no test of whether a module exists.
    const Row rows[] = {
        {"", "poker", true},
        {"", "roulette", false},
        {"roulette", "roulette", true},
        {"Roulette", "roulette", false},
        {"blackjack;roulette", "roulette", true},
        {"blackjack;roulette;", "roulette", true},
        {";roulette", "roulette", true},
        {"blackjack;;roulette", "roulette", true},
        {"blackjack;;", "", false},
        {";", "", false},
        {"unknown", "unknown", true},
        {"roulettex", "roulette", false},
        {"", "unknown", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " / " + row.name);
        ASSERT_TRUE(GetPreferences().SetString(kGameModulesKey, row.value, true));
        EXPECT_EQ(GameModuleTable::Instance().IsModuleEnabled(row.name), row.enabled);
    }
}

TEST_F(GameModulesTest, EnablingAppendsInOrderAndSavesOnlyWhenSomethingChanged)
{
    GameModuleTable& table = GameModuleTable::Instance();
    const std::string file = scratch.folder.File("preferences.xml");
    // Three names that must change nothing: poker is enabled already, "unknown" is in no table
    // entry, and "Roulette" differs in case. Each is checked for a file of preferences, since a
    // needless save would create it.
    for (const char* name : {"poker", "unknown", "Roulette"}) {
        table.EnableModule(name);
        EXPECT_FALSE(FileExists(SystemWide(file))) << name;
    }
    EXPECT_EQ(Modules(), "<none>");
    // The order differs from the table's, where videopoker precedes blackjack, so the joined
    // string shows that names are appended as they are enabled and not sorted or rebuilt from the
    // table. The second roulette must not add a second entry.
    for (const char* name : {"blackjack", "casinoholdem", "roulette", "videopoker", "roulette"}) {
        table.EnableModule(name);
    }
    EXPECT_EQ(Modules(), "blackjack;casinoholdem;roulette;videopoker");
    EXPECT_TRUE(table.IsModuleEnabled("roulette"));
    std::string saved;
    // Read from disk rather than from the preference store, so this proves that EnableModule
    // itself saved and that the last change was included.
    ASSERT_TRUE(ReadWholeFile(file, saved));
    EXPECT_NE(saved.find("blackjack;casinoholdem;roulette;videopoker"), std::string::npos) << saved;
}

TEST_F(GameModulesTest, GroupsByMarketLitePacksAndModules)
{
    // The sets added and removed are differences from kDefaultNeededGroups, so a row states only
    // what its market, mode, pack or modules alter.
    struct Row {
        int32_t hood;
        bool lite;
        const char* presentPack;
        const char* enabled;
        std::set<std::string> added;
        std::set<std::string> removed;
    };
    // A market with its own language swaps the four English groups for its four. A pack already on
    // disk only adds: one german_minigame archive brings in all four German groups and the English
    // ones stay. Each enabled module adds the group of its name.
    const std::vector<Row> rows = {
        {HoodDefault, false, nullptr, nullptr, {}, {}},
        {HoodDefault, true, nullptr, nullptr, {"lite"}, {}},
        {HoodItalian, false, nullptr, nullptr,
         {"italian_poker", "italian_blackjack", "italian_roulette", "italian_minigame"},
         {"english_poker", "english_blackjack", "english_roulette", "english_minigame"}},
        {HoodFrench, false, nullptr, nullptr,
         {"french_poker", "french_blackjack", "french_roulette", "french_minigame"},
         {"english_poker", "english_blackjack", "english_roulette", "english_minigame"}},
        {HoodDefault, false, "german_minigame", nullptr,
         {"german_poker", "german_blackjack", "german_roulette", "german_minigame"}, {}},
        {HoodDefault, false, nullptr, "videopoker", {"videopoker"}, {}},
        {HoodDefault, false, nullptr, "roulette;caribbeanstudpoker", {"roulette", "caribbeanstudpoker"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.hood) + (row.lite ? " lite " : " ") +
                     (row.presentPack ? row.presentPack : "-") + " " + (row.enabled ? row.enabled : "-"));
        // Each row starts from reset globals, and the manager is made only after the market and
        // lite mode are in place, so nothing set up for one row decides the groups of the next.
        ResetAssetGlobals();
        environment.hood = row.hood;
        environment.lite = row.lite;
        scratch.MakeManager();
        if (row.presentPack != nullptr) {
            // An empty file is enough: what counts is that the pack is present under its name, not
            // what it contains.
            ASSERT_TRUE(scratch.folder.WriteFile(std::string("cache/") + row.presentPack + ".arc", ""));
        }
        if (row.enabled != nullptr) {
            ASSERT_TRUE(GetPreferences().SetString(kGameModulesKey, row.enabled, true));
        }
        std::set<std::string> expected = kDefaultNeededGroups;
        // Removal comes before insertion. For the Italian row four English names leave the default
        // set and four Italian ones enter, and the comparison below then rejects any group too
        // many as well as any missing.
        for (const std::string& group : row.removed) {
            expected.erase(group);
        }
        expected.insert(row.added.begin(), row.added.end());
        std::set<std::string> groups;
        GameModuleTable::Instance().CollectGroups(groups);
        EXPECT_EQ(groups, expected);
        if (row.presentPack != nullptr) {
            // The manager goes first, since Windows will not delete a file that is held open
            // without delete sharing. The pack itself must go, or the next row would collect the
            // German groups as well.
            scratch.DropManager();
            ASSERT_TRUE(DeleteFileW(SystemWide(scratch.folder.File(std::string("cache/") + row.presentPack + ".arc")).c_str()));
        }
    }
}

TEST_F(GameModulesTest, InstalledLanguagesAreBuiltOnce)
{
    scratch.MakeManager();
    // The first call builds the list. Index 0 is present with no language pack on disk, while
    // index 4 depends on a pack such as dutch_poker.
    EXPECT_TRUE(InstalledLanguages::Contains(0));
    EXPECT_FALSE(InstalledLanguages::Contains(4));
    ASSERT_TRUE(scratch.folder.WriteFile("cache/dutch_poker.arc", ""));
    // The pack now exists but the list was built before it, so a language installed while running
    // is not noticed until the list is reset.
    EXPECT_FALSE(InstalledLanguages::Contains(4));
    InstalledLanguages::ResetForTests();
    EXPECT_TRUE(InstalledLanguages::Contains(4));
    EXPECT_TRUE(InstalledLanguages::Contains(0));
    // The new list gains only the language of the pack that was added; others stay absent.
    EXPECT_FALSE(InstalledLanguages::Contains(1));
}

}  // namespace
