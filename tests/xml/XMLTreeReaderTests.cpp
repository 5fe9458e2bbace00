// Tree reader: texts and whitespace, round trips through the writer, block-size edges, read
// errors and malformed input leaving the document unchanged.
#include "framework/core/XMLDocument.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"
#include "tests/xml/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads text through an in-memory file; the reader must close it.
bool LoadText(XMLDocument& document, const std::string& text, int32_t readFailAt = -1) {
    // The flag lives here rather than in the file object, so it can still be checked once Load is
    // done with the file.
    bool closed = false;
    // The arguments after the text are the write limit (-1 for none), the offset at which reads
    // fail (-1 for never) and the flag set on closing. The pointer isn't kept, because closing is
    // Load's job whether it succeeds or fails.
    bool ok = document.Load(new MemoryFile(text, -1, readFailAt, &closed));
    EXPECT_TRUE(closed) << "Load closes the file";
    return ok;
}

// Compares two trees by recursion, and the order of attributes and children counts. Both list
// sizes are compared first, so the loops can index b with a's bounds.
bool SameTree(const XMLElement& a, const XMLElement& b) {
    if (a.name != b.name || a.text != b.text || a.attributes.size() != b.attributes.size() ||
        a.children.size() != b.children.size()) {
        return false;
    }
    for (size_t i = 0; i < a.attributes.size(); ++i) {
        if (a.attributes[i].name != b.attributes[i].name ||
            a.attributes[i].value != b.attributes[i].value) {
            return false;
        }
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(a.children[i], b.children[i])) {
            return false;
        }
    }
    return true;
}

TEST(XMLTreeReader, Texts) {
    struct Case {
        std::string xml;
        std::string path;
        std::string text;
    };
    // Three rules are covered. Text made only of whitespace becomes empty, even when it is spelled
    // as character references, but one other character keeps all of it: "&#13;x" gives "\rx".
    // Pieces on both sides of a child are joined, so a<d/>b gives "ab". Text comes out as UTF-8
    // whatever the declared encoding, so the ISO-8859-1 byte E9 becomes C3 A9.
    const std::vector<Case> cases = {
        {"<r>\n\t<p>\n\t\t<c>x</c>\n\t</p>\n</r>", "/r/p", ""},
        {"<r>\n\t<p>\n\t\t<c>x</c>\n\t</p>\n</r>", "/r", ""},
        {"<r><c> </c></r>", "/r/c", ""},
        {"<r><c>\r\n\t </c></r>", "/r/c", ""},
        {"<r><c>&#13;&#10;&#9;&#32;</c></r>", "/r/c", ""},
        {"<r><c>&#13;x</c></r>", "/r/c", "\rx"},
        {"<r><c> word </c></r>", "/r/c", " word "},
        {"<r><c>a<d/>b</c></r>", "/r/c", "ab"},
        {"<r><c>&amp;&lt;&gt;&apos;&quot;</c></r>", "/r/c", "&<>'\""},
        {"<r><c><![CDATA[<raw>]]></c></r>", "/r/c", "<raw>"},
        {"<r><c>caf\xc3\xa9</c></r>", "/r/c", "caf\xc3\xa9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><c>caf\xe9</c></r>", "/r/c",
         "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        XMLDocument document;
        ASSERT_TRUE(LoadText(document, c.xml)) << c.xml;
        // Paths start with the root's own name, so "/r" finds the root itself.
        XMLElement* element = document.FindElement(c.path);
        ASSERT_NE(element, nullptr) << c.xml;
        EXPECT_EQ(element->text, c.text) << c.xml;
    }
}

TEST(XMLTreeReader, AttributesInDocumentOrder) {
    XMLDocument document;
    // The names are deliberately not in alphabetical order, so sorted storage would fail here. The
    // values mix both quote styles and an escaped quote.
    ASSERT_TRUE(LoadText(document, "<r z=\"1\" a=\"&quot;2&quot;\" m='3'/>"));
    // A fatal check, because the lines below index the list up to 2.
    ASSERT_EQ(document.root.attributes.size(), 3u);
    EXPECT_EQ(document.root.attributes[0].name, "z");
    EXPECT_EQ(document.root.attributes[1].name, "a");
    EXPECT_EQ(document.root.attributes[1].value, "\"2\"");
    EXPECT_EQ(document.root.attributes[2].value, "3");
}

// Builds a tree by hand, writes it, reads it back and compares both the trees and the texts. The
// writer puts line breaks and tabs around child elements, so the trees match only because the
// reader drops whitespace-only text.
TEST(XMLTreeReader, RoundTripThroughWriter) {
    XMLDocument original = XMLDocument::FromRootName("options");
    XMLElement general("general");
    general.AddAttribute(XMLAttribute("type", "string"));
    general.AddAttribute(XMLAttribute("note", "a \"quoted\" & <angled> 'value'"));
    // Ninety characters take the start tag past the writer's width limit of 70, so the wrapped
    // attribute layout is read back too.
    general.AddAttribute(XMLAttribute("long", std::string(90, 'L')));
    general.AddChild(XMLElement::FromNameAndText("assetserver", "assets.example:80"));
    // The outer spaces must survive, since the text also holds other characters; the last three
    // bytes are one UTF-8 character.
    general.AddChild(XMLElement::FromNameAndText("text", " spaced \"quote\" & \xe2\x82\xac "));
    general.AddChild(XMLElement("empty"));
    original.root.AddChild(general);
    original.root.AddChild(XMLElement::FromNameAndText("last", "x"));

    std::string text = original.ToString();
    XMLDocument back;
    ASSERT_TRUE(LoadText(back, text));
    EXPECT_TRUE(SameTree(original.root, back.root)) << text;
    EXPECT_EQ(back.ToString(), text);
}

TEST(XMLTreeReader, ReadsRealFilesAtBlockEdges) {
    // Needed before g_fileSystem is used to open the files below.
    CreateFileALDirect();
    ScratchFolder folder;
    // The reader takes 8192 bytes at a time; pad the root's text to land on and around it.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>";
    const std::string tail = "</r>\n";
    // Sizes one byte short of a block, exactly one block, one byte over, and whole multiples. The
    // head takes 42 bytes and the tail 5, so a size of 8192 leaves 8145 bytes of padding.
    for (size_t size : {8191u, 8192u, 8193u, 16384u, 3u * 8192u}) {
        std::string text = head + std::string(size - head.size() - tail.size(), 'p') + tail;
        ASSERT_EQ(text.size(), size);
        std::string path = folder.File("edge.xml");
        ASSERT_TRUE(WriteWholeFile(path, text));
        XMLDocument document;
        ASSERT_TRUE(document.Load(g_fileSystem->OpenRead(path))) << size;
        EXPECT_EQ(document.root.text.size(), size - head.size() - tail.size()) << size;
    }
}

TEST(XMLTreeReader, FailuresLeaveTheDocumentUnchanged) {
    struct Case {
        const char* label;
        std::string xml;
        int32_t readFailAt;
    };
    const std::string good = "<r><a>1</a><b>2</b></r>";
    // A readFailAt of -1 means that reads don't fail. In the last case the XML is well formed, so
    // only the error at 8192, where the reader's second block starts, can make Load fail.
    const std::vector<Case> cases = {
        {"empty file", "", -1},
        {"unclosed element", "<r>\n<a>x</a>\n", -1},
        {"mismatched tag", "<r><a></r>", -1},
        {"two roots", "<r/><s/>", -1},
        {"read error mid-file", std::string(9000, ' ') + good, 8192},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh document with a root, a child and an extra line, so a
        // partial change to one of them shows up in the text compared below.
        XMLDocument document = XMLDocument::FromRootName("kept");
        document.extraLine = "extra";
        document.root.AddChild(XMLElement::FromNameAndText("child", "text"));
        const std::string before = document.ToString();
        EXPECT_FALSE(LoadText(document, c.xml, c.readFailAt)) << c.label;
        EXPECT_EQ(document.ToString(), before) << c.label;
    }
    XMLDocument document;
    // A null file is reported as a failed load.
    EXPECT_FALSE(document.Load(nullptr));
}

TEST(XMLTreeReader, LoadReplacesTheRootButKeepsTheExtraLine) {
    XMLDocument document = XMLDocument::FromRootName("old");
    document.extraLine = "kept";
    // If Load merged into the old root instead of replacing it, this attribute would make the
    // count below 2.
    document.root.AddAttribute(XMLAttribute("gone", "1"));
    ASSERT_TRUE(LoadText(document, "<new a=\"b\">t</new>"));
    EXPECT_EQ(document.extraLine, "kept");
    EXPECT_EQ(document.root.name, "new");
    ASSERT_EQ(document.root.attributes.size(), 1u);
    EXPECT_EQ(document.root.attributes[0].name, "a");
    EXPECT_EQ(document.root.text, "t");
}

}  // namespace
