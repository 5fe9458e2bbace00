// Asset names: the canonical form, the system mark, prefix stripping, the case table, the path
// check for server-given names, URL escaping and the hash script's address.
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/assets/ExpectedDigest.h"

#include <gtest/gtest.h>

namespace {

// Only the first prefix goes, so "x:y:Z" keeps "y:z". Exactly lower-case "sys:" turns into '@',
// while "SYS:x" counts as an ordinary prefix and is dropped. A name that already starts with '@'
// keeps its colon, as "@sys:X" shows.
TEST(AssetNamesTest, NormaliseTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"@a/b", "@a/b"},
        {"sys:A\\B", "@a/b"},
        {"x:y:Z", "y:z"},
        {"C:\\Dir\\F.TXT", "/dir/f.txt"},
        {"sys:Bin\\Tool.exe", "@bin/tool.exe"},
        {"@Bin\\Tool.exe", "@bin/tool.exe"},
        {"p:Textures\\Table.DDS", "textures/table.dds"},
        {"SYS:x", "x"},
        {"Plain\\Name.Txt", "plain/name.txt"},
        {"", ""},
        {"sys:", "@"},
        {"@", "@"},
        {"@sys:X", "@sys:x"},
    };
    for (const auto& c : cases) {
        std::string name = c.first;
        // The name is changed in place, so each case works on its own copy.
        NormaliseAssetName(name);
        EXPECT_EQ(name, c.second) << c.first;
    }
}

TEST(AssetNamesTest, SystemMarkAndStripping)
{
    // The mark needs the colon and the exact case: "sys" and "SYS:x" are not system names.
    // Stripping removes one mark or prefix, so "@x:y" still holds "x:y".
    const struct {
        const char* name;
        bool system;
        const char* stripped;
    } cases[] = {
        {"@a", true, "a"},          {"a:b", false, "b"},  {"ab", false, "ab"},      {"sys:x", true, "x"},
        {"sys", false, "sys"},      {"SYS:x", false, "x"}, {"", false, ""},          {"sy:s", false, "s"},
        {"@x:y", true, "x:y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSystemAssetName(c.name), c.system) << c.name;
        EXPECT_EQ(StripAssetPrefix(c.name), c.stripped) << c.name;
    }
    // The digest name is both stripped and folded. Unlike the normalised form it has no '@', so it
    // does not tell a system name from an ordinary one.
    EXPECT_EQ(GetAssetDigestName("sys:Bin\\Tool.exe"), "bin/tool.exe");
    EXPECT_EQ(GetAssetDigestName("p:Textures\\Table.DDS"), "textures/table.dds");
}

TEST(AssetNamesTest, CaseTableChangesOnlyCapitalsAndBackslash)
{
    // Every byte value is checked, so a stray change outside the capitals and the backslash shows
    // up. 'A' (65) must give 97.
    const uint8_t* table = GetAssetNameCaseTable();
    for (int i = 0; i < 256; ++i) {
        int expected = i;
        if (i >= 'A' && i <= 'Z') {
            expected = i - 'A' + 'a';
        } else if (i == '\\') {
            expected = '/';
        }
        EXPECT_EQ(table[i], expected) << i;
    }
    // Bytes from 0x80 up are negative where char is signed. They must index the table as unsigned
    // values and come out unchanged, or UTF-8 names would be damaged.
    std::string high = "\x80\xC4\xFF";
    FoldAssetNameCase(high);
    EXPECT_EQ(high, "\x80\xC4\xFF");
}

TEST(AssetNamesTest, SafePathTable)
{
    // The near misses mark the limits of each rule. "com1" is a device but "com10" is not;
    // "progr~12" fits the eight characters of a short name but "progra~12" has nine;
    // "zorui~1.dlls" has too long an extension for an alias. "a\x01" "b" is split because a hex
    // escape would otherwise take the b as another digit.
    const std::pair<const char*, bool> cases[] = {
        {"textures/table.dds", true},
        {"zor.exe", true},
        {"a/b/c.txt", true},
        {".hidden", true},
        {"a..b", true},
        {"console.txt", true},
        {"com10", true},
        {"lpt", true},
        {"", false},
        {"/etc/passwd", false},
        {"../../x", false},
        {"a/../x", false},
        {"a/./x", false},
        {"a//x", false},
        {"a/", false},
        {"..", false},
        {".", false},
        {"...", false},
        {"c:/x", false},
        {"x:y", false},
        {"a\x01" "b", false},
        {"a\tb", false},
        {"a\\b", false},
        {"con", false},
        {"CON", false},
        {"nul.txt", false},
        {"dir/aux", false},
        {"com1", false},
        {"lpt9.log", false},
        {"prn .x", false},
        {"conout$", false},
        // Names Windows opens as another file: trailing dots and blanks are dropped, devices
        // take any extension, short aliases stand for long names, streams follow a ':'.
        {"zor.exe.", false},
        {"zor.exe ", false},
        {"zor.exe. .", false},
        {"sub./x.dll", false},
        {"sub /x.dll", false},
        {"con .dll", false},
        {"clock$", false},
        {"com\xC2\xB9.txt", false},
        {"lpt\xC2\xB3", false},
        {"com\xC2\xB4", true},
        {"zor~1.exe", false},
        {"zorui_~1.dll", false},
        {"progr~12", false},
        {"progra~12", true},
        {"bin/zor~1/x.txt", false},
        {"a~b.txt", true},
        {"long~name.dds", true},
        {"zorui~1.dlls", true},
        {"zor.exe::$data", false},
        {"zor?.exe", false},
        {"zor*.dll", false},
        {"a<b", false},
        {"a\"b", false},
        {"a|b", false},
        {" lead.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeAssetPath(c.first), c.second) << c.first;
    }
    // The length is given because a string built from the bare literal would end at the zero byte
    // and test only "a", which is a harmless name.
    EXPECT_FALSE(IsSafeAssetPath(std::string("a\0b", 3)));
}

TEST(AssetNamesTest, ProgramsAndLibrariesAsWindowsOpensThem)
{
    // Trailing dots and blanks are ignored before the extension is looked at, so "zor.exe . "
    // counts as "zor.exe". Only the last extension matters, which makes "zor.exe.txt" no program,
    // and "exe" without a dot has none.
    const std::pair<const char*, bool> cases[] = {
        {"zor.exe", true},       {"bin/tool.dll", true}, {"zor.exe.", true},  {"zor.dll ", true},
        {"zor.exe . ", true},    {"ZOR.EXE", true},      {"zor.exe.txt", false}, {"exe", false},
        {"zor.exes", false},     {"...", false},         {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsExecutableAssetName(c.first), c.second) << c.first;
    }
}

TEST(AssetNamesTest, ServerNamesThatLeaveTheFolderAreRefused)
{
    // The path check must see the name after its mark is gone and its slashes are folded:
    // "@../../x" becomes "../../x" and "@\\x" becomes "/x", and both are refused.
    for (const char* name : {"@../../x", "sys:..\\..\\x", "p:..\\x", "@\\x", "sys:C:\\x"}) {
        EXPECT_FALSE(IsSafeAssetPath(GetAssetDigestName(name))) << name;
    }
}

TEST(AssetNamesTest, UrlEscapeTable)
{
    // Escapes use lower-case hex digits, so '+' (0x2b) becomes "%2b". '%', '/', '?' and '#' pass
    // through, so this escapes a whole address path and not a single query value.
    const std::pair<const char*, const char*> cases[] = {
        {"x y&z+[1].dds", "x%20y%26z%2b%5b1%5d.dds"},
        {"a b+c", "a%20b%2bc"},
        {"100%/q?#", "100%/q?#"},
        {"^`{}|\"<>\\", "%5e%60%7b%7d%7c%22%3c%3e%5c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEscape(c.first), c.second) << c.first;
    }
    // Control bytes and bytes above 0x7F are left as they are too.
    EXPECT_EQ(UrlEscape("\x01\xff"), "\x01\xff");
}

TEST(AssetNamesTest, HashUrl)
{
    // Both arguments are inserted byte for byte: "%20" stays "%20" and the '&' in "b&c" stays an
    // '&'. Any escaping has to be done by the caller beforehand.
    EXPECT_EQ(MakeHashUrl("assets/a%20b", "build-7"), "assetserver/script/hash.php?f=assets/a%20b&v=1&build=build-7");
    EXPECT_EQ(MakeHashUrl("system/zor.exe", "b&c"), "assetserver/script/hash.php?f=system/zor.exe&v=1&build=b&c");
}

}  // namespace
