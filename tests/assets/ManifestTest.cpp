// The manifest reader: attributes and defaults, the loose-file rule, the platform filter,
// FindGroupForFile, and every refusal: unsafe and over-long names, oversized members, cut,
// empty and non-XML documents, entity expansion.
#include "framework/assets/ManifestParser.h"
#include "tests/assets/AssetTestSupport.h"
#include "tests/support/ForwardingFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ManifestTest : public ::testing::Test {
protected:
    // Every test gets a fresh folder and an initialised manager, because ParseManifest reads its
    // document out of the "common" archive and not from a plain file.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.folder.IsCreated());
        scratch.MakeManager().Initialise(false, true);
    }

    // Stores the document as "manifest.xml" in "common" and parses it.
    bool Parse(const std::string& document, ManifestGroupList& list, uint8_t mask = kManifestWindows,
               std::string* problem = nullptr)
    {
        // EXPECT is used here since ASSERT returns without a value and cannot be used in a
        // function returning bool.
        EXPECT_TRUE(scratch.WriteMember("common", "manifest.xml", document));
        return ParseManifest(list, "manifest.xml", mask, problem);
    }

    AssetScratch scratch;
};

// Wraps groups in the smallest complete document, so that each row below shows only the part it
// tests.
std::string Document(const std::string& groups)
{
    return "<?xml version=\"1.0\"?>\n<manifest>" + groups + "</manifest>\n";
}

TEST_F(ManifestTest, GroupWithoutAttributesTakesTheDefaults)
{
    ManifestGroupList list;
    ASSERT_TRUE(Parse(Document("<group><file>a.dds</file></group>"), list));
    ASSERT_EQ(list.Size(), 1);
    const ManifestGroup* group = list.Get(0);
    // A group that names no archive belongs to "common".
    EXPECT_EQ(group->archive, "common");
    EXPECT_EQ(group->name, "");
    EXPECT_FALSE(group->optional);
    EXPECT_EQ(group->files, std::set<std::string>({"a.dds"}));
}

TEST_F(ManifestTest, AttributesLooseGroupsAndDuplicates)
{
    struct Row {
        const char* group;
        const char* archive;
        const char* name;
        bool optional;
        size_t files;
    };
    // The optional flag is set only by the exact text 'true'; 'TRUE' leaves it off. A group is
    // loose, with its archive cleared even if one was given, when its first file starts with '@'.
    // In both mixed rows the file written first is also first in the set's order ('0' sorts before
    // '@', '@' before 'b'), so the rows do not tell the two orders apart. A repeated file is
    // stored once, and a group without files is still listed.
    const Row rows[] = {
        {"<group archive='poker' name='Poker files' optional='true'><file>t/a.dds</file></group>",
         "poker", "Poker files", true, 1},
        {"<group optional='TRUE'><file>x</file></group>", "common", "", false, 1},
        {"<group archive='poker'><file>@a.dll</file><file>@b.exe</file></group>", "", "", false, 2},
        {"<group archive='poker'><file>@a.dll</file><file>b.dds</file></group>", "", "", false, 2},
        {"<group archive='poker'><file>0.dat</file><file>@a.dll</file></group>", "poker", "", false, 2},
        {"<group><file>same</file><file>same</file></group>", "common", "", false, 1},
        {"<group archive='avatar'></group>", "avatar", "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group);
        ManifestGroupList list;
        ASSERT_TRUE(Parse(Document(row.group), list));
        ASSERT_EQ(list.Size(), 1);
        EXPECT_EQ(list.Get(0)->archive, row.archive);
        EXPECT_EQ(list.Get(0)->name, row.name);
        EXPECT_EQ(list.Get(0)->optional, row.optional);
        EXPECT_EQ(list.Get(0)->files.size(), row.files);
    }
}

TEST_F(ManifestTest, PlatformFilter)
{
    struct Row {
        const char* os;
        bool windows;
        bool mac;
    };
    // Only the exact lower-case names restrict a group. "Windows" and "linux" match none of them
    // and so pass for both masks, like "all", while "windows plugin" is known and is wanted by
    // neither. A misspelt platform therefore lets a group through instead of hiding it.
    const Row rows[] = {
        {"mac", false, true},        {"windows", true, false}, {"windows plugin", false, false},
        {"Windows", true, true},     {"all", true, true},      {"linux", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.os);
        std::string document = Document(std::string("<group os='") + row.os + "'><file>f</file></group>");
        // The same document is parsed once for each mask into a list of its own, since a second
        // parse into the first list would blur the counts.
        ManifestGroupList windows;
        ASSERT_TRUE(Parse(document, windows, kManifestWindows));
        EXPECT_EQ(windows.Size(), row.windows ? 1 : 0);
        ManifestGroupList mac;
        ASSERT_TRUE(Parse(document, mac, kManifestMacWrapper));
        EXPECT_EQ(mac.Size(), row.mac ? 1 : 0);
    }
}

TEST_F(ManifestTest, GroupsInTheOrderTheyEndAndNestedGroupsJoin)
{
    ManifestGroupList list;
    // A file outside any group is ignored. The inner group of the second pair does not become an
    // entry beside the outer one: its archive 'c' replaces 'b' and its end closes the group. File
    // "3" then lies outside a group and is dropped, so the two nested groups leave a single entry.
    ASSERT_TRUE(Parse(Document("<group archive='a'><file>1</file></group><file>stray</file>"
                               "<group archive='b'><group archive='c'><file>2</file></group>"
                               "<file>3</file></group>"),
                      list));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Get(0)->archive, "a");
    EXPECT_EQ(list.Get(1)->archive, "c");
    EXPECT_EQ(list.Get(1)->files, std::set<std::string>({"2"}));
}

TEST_F(ManifestTest, NamesThatPass)
{
    ManifestGroupList list;
    // Two dots are refused only as a whole path part, so "a..b" passes, as does a part with a
    // leading dot. The colon of the "sys:" prefix is accepted although a drive colon such as "C:"
    // is not.
    ASSERT_TRUE(Parse(Document("<group><file>a..b/c.dds</file><file>.hidden/x</file>"
                               "<file>sys:bin/tool.exe</file></group>"
                               "<group><file>@bin/tool.exe</file></group>"),
                      list));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Get(0)->files.size(), 3u);
    // The '@' is allowed as a prefix and makes the group loose, so its archive is empty.
    EXPECT_EQ(list.Get(1)->archive, "");
}

TEST_F(ManifestTest, RefusedDocuments)
{
    // One byte over the limit, which makes 1025 for the message expected below.
    const std::string longName(kMaxManifestNameBytes + 1, 'n');
    // Each entity repeats the one before it sixteen times, so the single reference to f would
    // expand to 16^5 = 1048576 copies of a. The document must be refused as malformed instead of
    // being expanded.
    const std::string laughs =
        "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
        "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
        "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
        "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>]>"
        "<m><group><file>&f;</file></group></m>";
    struct Row {
        std::string document;
        const char* problem;
    };
    // The checks look behind the '@' and "sys:" prefixes, so a prefix does not carry a parent
    // folder or a drive past them. Both kinds of slash count as separators in file names, while an
    // archive name may hold no separator, no colon and no parent step at all, and may not be
    // empty.
    const std::vector<Row> rows = {
        {Document("<group><file>@../../x.dll</file></group>"), "unsafe file name '@../../x.dll'"},
        {Document("<group><file>@C:/x</file></group>"), "unsafe file name '@C:/x'"},
        {Document("<group><file>a\\..\\..\\x</file></group>"), "unsafe file name 'a\\..\\..\\x'"},
        {Document("<group><file>sys:..\\x%s</file></group>"), "unsafe file name 'sys:..\\x%s'"},
        {Document("<group><file>/abs</file></group>"), "unsafe file name '/abs'"},
        {Document("<group><file></file></group>"), "unsafe file name ''"},
        {Document("<group archive='../x'><file>a</file></group>"), "unsafe archive name '../x'"},
        {Document("<group archive='a\\b'><file>a</file></group>"), "unsafe archive name 'a\\b'"},
        {Document("<group archive='c:x'><file>a</file></group>"), "unsafe archive name 'c:x'"},
        {Document("<group archive='..'><file>a</file></group>"), "unsafe archive name '..'"},
        {Document("<group archive=''><file>a</file></group>"), "unsafe archive name ''"},
        {Document("<group><file>" + longName + "</file></group>"),
         "file name of 1025 bytes is longer than allowed"},
        {"", "'manifest.xml' is not a well-formed document"},
        {"not xml at all", "'manifest.xml' is not a well-formed document"},
        {laughs, "'manifest.xml' is not a well-formed document"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document.substr(0, 80));
        ManifestGroupList list;
        std::string problem;
        EXPECT_FALSE(Parse(row.document, list, kManifestWindows, &problem));
        // The text is compared whole. For the name ending in "%s" this also shows that names are
        // put into the message as they are and never read as a format.
        EXPECT_EQ(problem, row.problem);
    }
}

TEST_F(ManifestTest, NameOfExactlyTheLimitPasses)
{
    ManifestGroupList list;
    // 1024 bytes are still accepted, so together with the refused 1025 this pins down the limit
    // from both sides.
    ASSERT_TRUE(Parse(Document("<group><file>" + std::string(kMaxManifestNameBytes, 'n') + "</file></group>"),
                      list));
    EXPECT_EQ(list.Size(), 1);
}

TEST_F(ManifestTest, EveryCutOfASmallManifestIsRefused)
{
    const std::string document =
        Document("<group archive='poker' name='p'><file>a.dds</file></group>"
                 "<group name='system files'><file>@zor.exe</file></group>");
    ManifestGroupList whole;
    ASSERT_TRUE(Parse(document, whole));
    ASSERT_EQ(whole.Size(), 2);
    // The 8 is the length of "</group>", which makes this the offset just past the first complete
    // group.
    size_t afterFirstGroup = document.find("</group>") + 8;
    // The last cut tried drops the closing bracket and the newline. The one after it would lose
    // only the newline and still be a complete document, so it is left out.
    for (size_t cut = 0; cut + 1 < document.size(); ++cut) {
        SCOPED_TRACE(cut);
        ManifestGroupList list;
        EXPECT_FALSE(Parse(document.substr(0, cut), list));
        if (cut == afterFirstGroup) {
            // Groups enter the list as they end, so a refused document can leave some behind.
            // Callers must go by the return value and not by what the list holds.
            EXPECT_EQ(list.Size(), 1);
        }
    }
}

TEST_F(ManifestTest, MissingManifestAndMissingArchive)
{
    ManifestGroupList list;
    std::string problem;
    // Nothing has been stored yet: the archive is there but has no such member.
    EXPECT_FALSE(ParseManifest(list, "manifest.xml", kManifestWindows, &problem));
    EXPECT_EQ(problem, "'manifest.xml' does not open in the archive common");
    // With the archive closed, a plain file of the same name in the cache folder must not be taken
    // in its place, even though its content is valid.
    scratch.Manager().CloseArchive("common");
    ASSERT_TRUE(scratch.folder.WriteFile("cache/manifest.xml", Document("<group><file>a</file></group>")));
    EXPECT_FALSE(ParseManifest(list, "manifest.xml", kManifestWindows, &problem));
    EXPECT_EQ(list.Size(), 0);
}

TEST_F(ManifestTest, MemberOverTheLimitIsRefusedUnread)
{
    // The member is written through the archive directly, because it is built in pieces rather
    // than from one string as Parse would need.
    ArchiveInfo info = scratch.Manager().GetArchiveInfo("common");
    ASSERT_NE(info.archive, nullptr);
    {
        ScopedFile file(info.archive->OpenWrite("manifest.xml"));
        ASSERT_FALSE(file.IsEmpty());
        // A valid document followed by blanks, which XML allows after the root element. Only the
        // size can be the reason for refusing it.
        std::string head = Document("<group><file>a</file></group>");
        ASSERT_EQ(file.Get()->Write(head.data(), static_cast<int32_t>(head.size())),
                  static_cast<int32_t>(head.size()));
        // 65 blocks of 1 MiB each. The file object ends with its scope, so the member is finished
        // before it is parsed.
        std::string blanks(1024 * 1024, ' ');
        for (int i = 0; i < 65; ++i) {
            ASSERT_EQ(file.Get()->Write(blanks.data(), static_cast<int32_t>(blanks.size())),
                      static_cast<int32_t>(blanks.size()));
        }
    }
    ManifestGroupList list;
    std::string problem;
    EXPECT_FALSE(ParseManifest(list, "manifest.xml", kManifestWindows, &problem));
    // Had any of it been parsed, the group at the very start would already be in the list.
    EXPECT_EQ(list.Size(), 0);
    EXPECT_NE(problem.find("is larger than allowed"), std::string::npos) << problem;
}

// A file whose reads fail after the first block, as a failing disk would.
class ReadFailsAfterFirstBlock : public ForwardingFile {
public:
    using ForwardingFile::ForwardingFile;
    int32_t Read(void* buffer, int32_t length) override
    {
        // The first call passes through to the real member and every later one reports an error,
        // whatever is left to read.
        return reads++ == 0 ? ForwardingFile::Read(buffer, length) : -1;
    }
    int32_t Write(const void*, int32_t) override { return -1; }
    // Never reports the end, so the parser cannot take the failed read for a normal end of file.
    bool Eof() override { return false; }
    bool Flush() override { return true; }

private:
    int reads = 0;
};

TEST_F(ManifestTest, FailedReadIsRefused)
{
    std::string groups;
    // Makes the document longer than one 65536-byte block, so that the parser needs a second read.
    // Using the current length in the file names keeps them different from each other.
    while (groups.size() < 70000) {
        groups += "<group><file>f" + std::to_string(groups.size()) + "</file></group>";
    }
    std::string document = Document(groups);
    for (size_t whole : {document.size(), size_t(65536)}) {
        SCOPED_TRACE(whole);
        std::string cut = document.substr(0, whole);
        if (whole == 65536) {
            // A read that fails right after a block boundary where the document could end.
            cut = Document(std::string(65536 - Document("").size(), ' '));
        }
        // The extra blank puts at least one byte behind the first block, so in the padded case
        // there is still something left to read.
        ASSERT_TRUE(scratch.WriteMember("common", "manifest.xml", cut + " "));
        ManifestGroupList list;
        // The parser is driven by hand because ParseManifest opens the member itself and leaves no
        // place to put the failing file in between. The callbacks have to be registered before
        // parsing, as they are what fills the list.
        CKest::ManifestParser parser(&list, kManifestWindows);
        parser.RegisterCallbacks();
        CKest::IFile* member = scratch.Manager().OpenArchiveFile("manifest.xml", "common", false);
        ASSERT_NE(member, nullptr);
        EXPECT_FALSE(parser.ParseManifestFile(new ReadFailsAfterFirstBlock(member)));
    }
}

TEST_F(ManifestTest, FindGroupForFile)
{
    ManifestGroupList list;
    // Three groups hold the same file. The one whose archive is 'nowhere' comes first but is
    // passed over, and of the other two the earlier, poker, wins over common.
    ASSERT_TRUE(Parse(Document("<group archive='nowhere'><file>textures/a.dds</file></group>"
                               "<group archive='poker'><file>textures/a.dds</file></group>"
                               "<group archive='common'><file>textures/a.dds</file></group>"
                               "<group><file>@zor.exe</file></group>"),
                      list));
    struct Row {
        const char* name;
        bool found;
        const char* archive;
    };
    // The name is matched without regard to case, kind of slash or a prefix such as "p:". Loose
    // files are not found, with or without their '@', because they belong to no archive.
    const Row rows[] = {
        {"Textures\\A.DDS", true, "poker"},
        {"p:textures/a.dds", true, "poker"},
        {"textures/b.dds", false, ""},
        {"@zor.exe", false, ""},
        {"zor.exe", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string archive;
        EXPECT_EQ(FindGroupForFile(list, row.name, archive), row.found);
        // On a miss the archive name, empty before the call, must still be empty.
        EXPECT_EQ(archive, row.archive);
    }
}

}  // namespace
