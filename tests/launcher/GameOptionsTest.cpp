// The game options file: its exact text (element order, layout, the proxy flag and escaping by
// the writer) and the replacement of an earlier file.
#include "bootstrap/GameOptions.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One child of general as the writer lays it out: two TABs, then the element on one line, or
// the empty-element form when it has no text.
std::string ChildLine(const std::string& name, const std::string& escapedText)
{
    if (escapedText.empty()) {
        return "\t\t<" + name + " />\n";
    }
    return "\t\t<" + name + ">" + escapedText + "</" + name + ">\n";
}

TEST(GameOptions, ExactFileInOrderAndEscaped)
{
    struct Row {
        const char* asset;
        const char* tournament;
        bool proxy;
        const char* assetXml;
        const char* tournamentXml;
        const char* proxyText;
    };
    const Row rows[] = {
        {"download.zor.example.com", "www.zor.example.com", false, "download.zor.example.com",
         "www.zor.example.com", "false"},
        {"a&b<c>", "t\"x'", true, "a&amp;b&lt;c&gt;", "t\"x&apos;", "true"},
        {"assets.test", "", true, "assets.test", "", "true"},
    };
    CreateFileALDirect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asset);
        ScratchFolder folder;
        {
            CurrentDirectoryScope inFolder(folder.Path());
            WriteStartupOptions(row.asset, row.tournament, row.proxy);
        }
        const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<options>\n"
                                     "\t<general>\n" +
                                     ChildLine("assetserver", row.assetXml) +
                                     ChildLine("tournamentlistserver", row.tournamentXml) +
                                     ChildLine("useproxy", row.proxyText) +
                                     "\t</general>\n"
                                     "</options>\n";
        EXPECT_EQ(folder.ReadFile("dededa_startup.xml"), expected);
    }
    DestroyFileALDirect();
}

TEST(GameOptions, ReplacesAnEarlierFile)
{
    CreateFileALDirect();
    ScratchFolder folder;
    folder.WriteFile("dededa_startup.xml", std::string(5000, 'x'));
    {
        CurrentDirectoryScope inFolder(folder.Path());
        WriteStartupOptions("a.test", "b.test", false);
    }
    std::string xml = folder.ReadFile("dededa_startup.xml");
    EXPECT_EQ(xml.find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_NE(xml.find("<assetserver>a.test</assetserver>"), std::string::npos);
    DestroyFileALDirect();
}

}  // namespace
