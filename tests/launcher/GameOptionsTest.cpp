// The game options file: element order, the proxy flag and escaping by the writer.
#include "bootstrap/GameOptions.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/launcher/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Position of needle in text at or after from; npos when absent.
size_t Find(const std::string& text, const std::string& needle, size_t from)
{
    return from == std::string::npos ? std::string::npos : text.find(needle, from);
}

TEST(GameOptions, ElementsInOrderAndEscaped)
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
        {"a&b<c>", "t\"x'", true, "a&amp;b&lt;c&gt;", "t", "true"},
    };
    CreateFileALDirect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asset);
        ScratchFolder folder;
        {
            CurrentDirectoryScope inFolder(folder.Path());
            WriteStartupOptions(row.asset, row.tournament, row.proxy);
        }
        std::string xml = folder.ReadFile("dededa_startup.xml");
        ASSERT_FALSE(xml.empty());
        EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
        size_t at = Find(xml, "<options>", 0);
        at = Find(xml, "<general>", at);
        at = Find(xml, std::string("<assetserver>") + row.assetXml + "</assetserver>", at);
        at = Find(xml, std::string("<tournamentlistserver>") + row.tournamentXml, at);
        at = Find(xml, std::string("<useproxy>") + row.proxyText + "</useproxy>", at);
        at = Find(xml, "</general>", at);
        at = Find(xml, "</options>", at);
        EXPECT_NE(at, std::string::npos) << xml;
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
