// Writer layout: element lines, the attribute wrap at an estimated width of 70, escapes, the
// declaration and extra line, and whole-file writes.
#include "framework/core/XMLDocument.h"
#include "framework/core/XMLText.h"
#include "tests/xml/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The exact first line of a written document, line break included.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Lets a whole element be written as one expression in the case tables. Attributes and children
// are added in the order given, which is the order the expected texts rely on.
XMLElement Make(const std::string& name, const std::vector<XMLAttribute>& attributes,
                const std::string& text = std::string(),
                const std::vector<XMLElement>& children = {}) {
    XMLElement element = XMLElement::FromNameAndText(name, text);
    for (const XMLAttribute& attribute : attributes) {
        element.AddAttribute(attribute);
    }
    for (const XMLElement& child : children) {
        element.AddChild(child);
    }
    return element;
}

// One element, the depth it is written at and the exact text expected, including the leading tabs
// and the final line break.
struct LayoutCase {
    const char* label;
    XMLElement element;
    int depth;
    std::string expected;
};

TEST(XMLWriter, ElementLayout) {
    // The lengths come in pairs one character apart, so that each pair lands on an estimate of 69
    // and 70, either side of the wrap.
    const std::string x57(57, 'x'), x58(58, 'x'), y37(37, 'y'), y38(38, 'y');
    // The estimate adds the unescaped text length, 4 per depth level, twice the name length, 5,
    // and each attribute's escaped length plus 1. For the two short attributes that is 14 + 5 + 11
    // + 11 = 41. From 70 up, each attribute goes on its own line one level deeper, and the end of
    // the start tag goes on a line of its own at the element's depth.
    const std::vector<LayoutCase> cases = {
        {"empty element at depth 1", Make("a", {}), 1, "\t<a />\n"},
        {"text only, one line", Make("name", {}, "hello world"), 2,
         "\t\t<name>hello world</name>\n"},
        {"two short attributes stay on the line",
         Make("element", {{"a", "value1"}, {"b", "value2"}}), 0,
         "<element a=\"value1\" b=\"value2\" />\n"},
        // 40 columns more than the case above: 41 + 40 = 81.
        {"the same at depth 10 wraps", Make("element", {{"a", "value1"}, {"b", "value2"}}), 10,
         std::string(10, '\t') + "<element\n" + std::string(11, '\t') + "a=\"value1\"\n" +
             std::string(11, '\t') + "b=\"value2\"\n" + std::string(10, '\t') + " />\n"},
        {"a long value wraps", Make("e", {{"k", std::string(80, 'v')}, {"l", "1"}}), 0,
         "<e\n\tk=\"" + std::string(80, 'v') + "\"\n\tl=\"1\"\n />\n"},
        // 0 text + 0 indent + 2 * 1 + 5 + (4 + 57 + 1) = 69.
        {"estimate 69 stays", Make("e", {{"v", x57}}), 0, "<e v=\"" + x57 + "\" />\n"},
        {"estimate 70 wraps", Make("e", {{"v", x58}}), 0, "<e\n\tv=\"" + x58 + "\"\n />\n"},
        // 2 (text unescaped) + 4 + 4 + 5 + 12 (p="q&amp;r" escaped, + 1) + (4 + n + 1).
        {"escaped attribute, unescaped text: 69", Make("ab", {{"p", "q&r"}, {"s", y37}}, "h&"),
         1, "\t<ab p=\"q&amp;r\" s=\"" + y37 + "\">h&amp;</ab>\n"},
        {"escaped attribute, unescaped text: 70", Make("ab", {{"p", "q&r"}, {"s", y38}}, "h&"),
         1, "\t<ab\n\t\tp=\"q&amp;r\"\n\t\ts=\"" + y38 + "\"\n\t>h&amp;</ab>\n"},
        {"children indent their parent's closing tag",
         Make("p", {{"id", "1"}}, "", {Make("c", {}, "t"), Make("d", {})}), 1,
         "\t<p id=\"1\">\n\t\t<c>t</c>\n\t\t<d />\n\t</p>\n"},
        {"text before the children", Make("p", {}, "lead", {Make("c", {})}), 0,
         "<p>lead\n\t<c />\n</p>\n"},
        {"quote unchanged in text, escaped in attribute",
         Make("q", {{"a", "say \"hi\""}}, "say \"hi\""), 0,
         "<q a=\"say &quot;hi&quot;\">say \"hi\"</q>\n"},
        {"UTF-8 bytes pass unchanged", Make("u", {{"a", "\xc3\xa9"}}, "\xe2\x82\xac"), 0,
         "<u a=\"\xc3\xa9\">\xe2\x82\xac</u>\n"},
    };
    for (const LayoutCase& c : cases) {
        // A non-fatal check, so one wrong layout doesn't hide the results of the later cases.
        EXPECT_EQ(c.element.ToString(c.depth), c.expected) << c.label;
    }
}

TEST(XMLWriter, Escapes) {
    struct Case {
        std::string text;
        bool inAttribute;
        std::string expected;
    };
    // Only the double quote depends on inAttribute; the apostrophe is escaped in both places.
    // Input that already looks escaped is escaped again, so "&amp;" becomes "&amp;amp;". Tabs,
    // line breaks and bytes from 0x80 up pass through as they are.
    const std::vector<Case> cases = {
        {"plain", false, "plain"},
        {"a&b", false, "a&amp;b"},
        {"<tag>", false, "&lt;tag&gt;"},
        {"it's", false, "it&apos;s"},
        {"it's", true, "it&apos;s"},
        {"\"q\"", false, "\"q\""},
        {"\"q\"", true, "&quot;q&quot;"},
        {"&amp;", false, "&amp;amp;"},
        {"\xff\x80\t\n", true, "\xff\x80\t\n"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXmlText(c.text, c.inAttribute), c.expected)
            << c.text << " attribute=" << c.inAttribute;
    }
    // ToString adds the surrounding quotes itself and escapes the value in attribute mode.
    EXPECT_EQ(XMLAttribute("k", "a\"&'").ToString(), "k=\"a&quot;&amp;&apos;\"");
    EXPECT_EQ(MakeIndent(0), "");
    EXPECT_EQ(MakeIndent(3), "\t\t\t");
}

TEST(XMLWriter, DocumentText) {
    XMLDocument document = XMLDocument::FromRootName("options");
    document.root.AddChild(XMLElement::FromNameAndText("general", "x"));
    EXPECT_EQ(document.ToString(), kDeclaration + "<options>\n\t<general>x</general>\n</options>\n");
    // The extra line goes between the declaration and the root, and the writer adds its line
    // break. While it is empty, as in the check above, no blank line appears.
    document.extraLine = "<!DOCTYPE options>";
    EXPECT_EQ(document.ToString(),
              kDeclaration + "<!DOCTYPE options>\n<options>\n\t<general>x</general>\n</options>\n");
    // A default document has an empty root name and no extra line.
    EXPECT_EQ(XMLDocument().extraLine, "");
    EXPECT_EQ(XMLDocument().root.name, "");
}

TEST(XMLWriter, WriteToFileReportsShortWrites) {
    XMLDocument document = XMLDocument::FromRootName("r");
    // The limits below are derived from this text, so they stay right if the layout changes. Here
    // it is 39 bytes of declaration and 6 of "<r />" with its line break, 45 in all.
    const std::string text = document.ToString();
    struct Case {
        int32_t writeLimit;
        bool expected;
    };
    // A limit of -1 means none. With 45 bytes to write, a limit of 45 just succeeds, while 44 must
    // be reported as a failure, as must 0.
    const std::vector<Case> cases = {{-1, true},
                                     {static_cast<int32_t>(text.size()), true},
                                     {static_cast<int32_t>(text.size()) - 1, false},
                                     {0, false}};
    for (const Case& c : cases) {
        bool closed = false;
        // Held by a plain pointer because WriteToFile, unlike Load, leaves the file open. The
        // contents can therefore be read afterwards, and the test closes the file itself, after
        // its last use.
        MemoryFile* file = new MemoryFile("", c.writeLimit, -1, &closed);
        EXPECT_EQ(document.WriteToFile(file), c.expected) << c.writeLimit;
        EXPECT_FALSE(closed) << "the caller closes the file";
        if (c.expected) {
            EXPECT_EQ(file->Contents(), text);
        }
        file->Close();
    }
    EXPECT_FALSE(document.WriteToFile(nullptr));
}

}  // namespace
