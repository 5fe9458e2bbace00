// Element paths: the path helpers, absolute and relative look-ups, and path-based insertion.
#include "framework/core/XMLDocument.h"
#include "framework/core/XMLPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(XMLPath, Helpers) {
    struct Case {
        std::string path, leaf, parent, component, rest;
    };
    // A leading slash is popped as a component of its own, so "/options/general" gives "/" and
    // then "options/general", and the first component tells an absolute path from a relative one.
    // The parent keeps the same distinction: "/" for "/options" but empty for "options". A
    // trailing slash means an empty leaf, so "a/" splits into parent "a" and leaf "".
    const std::vector<Case> cases = {
        {"/options/general", "general", "/options", "/", "options/general"},
        {"/options", "options", "/", "/", "options"},
        {"options", "options", "", "options", ""},
        {"general/assetserver", "assetserver", "general", "general", "assetserver"},
        {"a/b/c", "c", "a/b", "a", "b/c"},
        {"", "", "", "", ""},
        {"a/", "", "a", "a", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPathLeaf(c.path), c.leaf) << c.path;
        EXPECT_EQ(GetPathParent(c.path), c.parent) << c.path;
        // The start value shows that rest is overwritten even when nothing remains, as for
        // "options".
        std::string rest = "untouched";
        EXPECT_EQ(PopPathComponent(c.path, rest), c.component) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

// x
//   a
//     b "first"
//   general
//     deep
//       assetserver "nested"
//   a
//     b "second"
XMLDocument SampleDocument() {
    // The extra level named deep separates a direct-child search from one at any depth, and the
    // two elements named a show that matches come in document order. Changing this tree changes
    // the expected texts of the look-up test below.
    XMLDocument document = XMLDocument::FromRootName("x");
    XMLElement a1("a");
    a1.AddChild(XMLElement::FromNameAndText("b", "first"));
    XMLElement general("general");
    XMLElement deep("deep");
    deep.AddChild(XMLElement::FromNameAndText("assetserver", "nested"));
    general.AddChild(deep);
    XMLElement a2("a");
    a2.AddChild(XMLElement::FromNameAndText("b", "second"));
    document.root.AddChild(a1);
    document.root.AddChild(general);
    document.root.AddChild(a2);
    return document;
}

TEST(XMLDocumentFind, Paths) {
    XMLDocument document = SampleDocument();
    struct Case {
        std::string path;
        std::vector<std::string> all;  // texts of FindElements (path, false)
    };
    // A relative path may skip levels: "general/assetserver" finds the element below deep, while
    // the same steps after "/x" find nothing. "x/assetserver" shows that a relative search can
    // also match the root itself. The row for "/x" expects one empty text, because the root is
    // found but has no text; that differs from an empty list, which means no match.
    const std::vector<Case> cases = {
        {"/a/b", {}},  // absolute paths start at the root, which is named x
        {"a/b", {"first", "second"}},
        {"/x/a/b", {"first", "second"}},
        {"b", {"first", "second"}},
        {"general/assetserver", {"nested"}},
        {"/x/general/assetserver", {}},  // no anyDepth below an absolute path
        {"/x/general/deep/assetserver", {"nested"}},
        {"x/assetserver", {"nested"}},
        {"/x", {""}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        // The null entry must be gone after the call, even when nothing matches. If FindElements
        // appended instead of replacing, the loop below would dereference it.
        std::vector<XMLElement*> found = {nullptr};
        bool any = document.FindElements(c.path, false, found);
        std::vector<std::string> texts;
        for (XMLElement* element : found) {
            texts.push_back(element->text);
        }
        EXPECT_EQ(any, !c.all.empty()) << c.path;
        EXPECT_EQ(texts, c.all) << c.path;
        // The single look-up has to agree with the list: null when the list is empty, otherwise
        // its first entry.
        XMLElement* first = document.FindElement(c.path);
        if (c.all.empty()) {
            EXPECT_EQ(first, nullptr) << c.path;
        } else {
            ASSERT_NE(first, nullptr) << c.path;
            EXPECT_EQ(first->text, c.all.front()) << c.path;
            std::vector<XMLElement*> one;
            // Passing true stops at one match, so "a/b" gives one element here although the full
            // search gives two.
            EXPECT_TRUE(document.FindElements(c.path, true, one));
            EXPECT_EQ(one.size(), 1u) << c.path;
        }
    }
}

// Names are compared with case, and among equal names the first one added wins: "type" gives
// "first" although "second" was added under the same name later.
TEST(XMLDocumentFind, AttributeLookupIsExact) {
    XMLElement element("e");
    element.AddAttribute(XMLAttribute("type", "first"));
    element.AddAttribute(XMLAttribute("Type", "other"));
    element.AddAttribute(XMLAttribute("type", "second"));
    ASSERT_NE(element.FindAttribute("type"), nullptr);
    EXPECT_EQ(element.FindAttribute("type")->value, "first");
    EXPECT_EQ(element.FindAttribute("Type")->value, "other");
    EXPECT_EQ(element.FindAttribute("TYPE"), nullptr);
}

TEST(XMLDocumentAdd, Insertion) {
    struct Case {
        const char* label;
        std::string rootName;  // "" = a fresh document
        std::string path;
        bool expected;
        std::string text;  // document text afterwards, without the declaration
    };
    const std::string options = "<options>\n\t<games>\n\t\t<modules />\n\t</games>\n</options>\n";
    // The rejected rows also check that the document stays as it was. For "/options//games" the
    // first component matches the root, yet no child is left behind. A root without a name is
    // written as "< />" and takes its name from the first absolute path that succeeds.
    const std::vector<Case> cases = {
        {"fresh document takes its root name", "", "/options/games", true, options},
        {"named root, missing ancestor created", "options", "/options/games", true, options},
        {"root only", "options", "/options", true, "<options>\n\t<modules />\n</options>\n"},
        {"trailing slash", "options", "/options/games/", true, options},
        {"relative path", "", "options/games", false, "< />\n"},
        {"root name mismatch", "settings", "/options/games", false, "<settings />\n"},
        {"empty path", "", "", false, "< />\n"},
        {"bare slash", "", "/", false, "< />\n"},
        {"empty component", "options", "/options//games", false, "<options />\n"},
    };
    for (const Case& c : cases) {
        XMLDocument document = XMLDocument::FromRootName(c.rootName);
        EXPECT_EQ(document.AddElementAtPath(c.path, XMLElement("modules")), c.expected) << c.label;
        std::string text = document.ToString();
        // Cutting after the first newline drops the declaration line, whatever its length.
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.text) << c.label;
    }
}

// The second call goes through the existing o and g and puts its m after the first one instead of
// replacing it. The third reuses o and creates both h and i before adding n.
TEST(XMLDocumentAdd, ReusesFirstMatchingChildAndAppends) {
    XMLDocument document;
    ASSERT_TRUE(document.AddElementAtPath("/o/g", XMLElement::FromNameAndText("m", "1")));
    ASSERT_TRUE(document.AddElementAtPath("/o/g", XMLElement::FromNameAndText("m", "2")));
    ASSERT_TRUE(document.AddElementAtPath("/o/h/i", XMLElement("n")));
    // The 39 characters skipped are the declaration line with its newline, so this offset has to
    // follow any change to that line.
    EXPECT_EQ(document.ToString().substr(39),
              "<o>\n\t<g>\n\t\t<m>1</m>\n\t\t<m>2</m>\n\t</g>\n\t<h>\n\t\t<i>\n\t\t\t<n />\n"
              "\t\t</i>\n\t</h>\n</o>\n");
    std::vector<XMLElement*> found;
    EXPECT_TRUE(document.FindElements("/o/g/m", false, found));
    EXPECT_EQ(found.size(), 2u);
}

}  // namespace
