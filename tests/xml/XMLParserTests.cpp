// Event-style parser: callback order, attribute and text stacks, input held in memory without
// a terminating zero, file input in blocks, malformed input with expat's line and text.
#include "framework/core/AssetXMLParser.h"
#include "tests/xml/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Events;

// Records each call as "<element name> (attribute=value" or "<element name>) text".
class RecordingFunctor : public CKest::XMLParserFunctor {
public:
    // The list is held by reference and must outlive the functor, which the parser deletes. The
    // optional counter goes up once per deletion.
    RecordingFunctor(const std::string& name, Events& events, int* deleted = nullptr)
        : XMLParserFunctor(name), events(events), deleted(deleted) {}
    ~RecordingFunctor() override {
        if (deleted) {
            ++*deleted;
        }
    }
    // An element without attributes still gets one start call with two empty texts, which is
    // recorded as "a (=".
    void OnAttribute(const char* name, const char* value) override {
        events.push_back(elementName + " (" + name + "=" + value);
    }
    void OnEnd(const char* text) override { events.push_back(elementName + ") " + text); }

private:
    Events& events;
    int* deleted;
};

// A file parser whose callbacks store attributes and read them back at the element's end.
class StoringParser : public CKest::AssetXMLParser {
public:
    StoringParser(int32_t bufferSize, const std::vector<std::string>& names)
        : AssetXMLParser(bufferSize) {
        for (const std::string& elementName : names) {
            RegisterFunctor(new CKest::XMLCallbackFunctor<StoringParser>(
                elementName, this, &AssetXMLParser::OnAttribute, &StoringParser::OnFinish));
        }
    }
    bool AttachFile(CKest::IFile* input) { return file.Attach(input); }
    // This runs while the ending element's attributes can still be read; "none" marks an element
    // that has no id of its own.
    void OnFinish(const char* text) {
        events.push_back(GetAttribute("id", "none") + ":" + text);
    }
    Events events;
};

// The event list is declared before the parser, so it is still alive when the parser deletes the
// functors that refer to it. A failed parse adds "failed", so it can't pass for a good one that
// made the same calls.
Events ParseAndRecord(const std::string& xml, const std::vector<std::string>& names) {
    Events events;
    CKest::XMLParser parser(64);
    for (const std::string& name : names) {
        parser.RegisterFunctor(new RecordingFunctor(name, events));
    }
    int line = -1;
    std::string message;
    if (!parser.Parse(xml.data(), xml.size(), &line, &message)) {
        events.push_back("failed");
    }
    return events;
}

TEST(XMLParser, CallbackOrder) {
    struct Case {
        const char* label;
        std::string xml;
        std::vector<std::string> names;
        Events expected;
    };
    // In the row with unregistered elements, r collects "x" and "y" from both sides of its
    // children and gets "xy" in one end call, while "inner" belongs to s and is reported to
    // nobody. White space in text is kept as it stands. Character references arrive as UTF-8:
    // &#233; becomes the bytes c3 a9 and &#x20AC; becomes e2 82 ac.
    const std::vector<Case> cases = {
        {"no attributes: one start call with empty texts", "<a>t</a>", {"a"}, {"a (=", "a) t"}},
        {"three attributes in document order", "<a z=\"1\" b=\"2\" c=\"3\"/>", {"a"},
         {"a (z=1", "a (b=2", "a (c=3", "a) "}},
        {"unregistered elements are skipped, their text stays theirs",
         "<r>x<s>inner</s>y<a k=\"v\">\n t \n</a></r>", {"a", "r"},
         {"r (=", "a (k=v", "a) \n t \n", "r) xy"}},
        {"nested elements of one name", "<a i=\"1\"><a i=\"2\">in</a>out</a>", {"a"},
         {"a (i=1", "a (i=2", "a) in", "a) out"}},
        {"entities and character references", "<a v=\"&lt;&#233;\">&amp;&#x20AC;</a>", {"a"},
         {"a (v=<\xc3\xa9", "a) &\xe2\x82\xac"}},
        {"no functor at all: nothing reported", "<a k=\"v\">t</a>", {}, {}},
        {"names match exactly", "<A>t</A>", {"a"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseAndRecord(c.xml, c.names), c.expected) << c.label;
    }
}

// Events come in the order in which elements end, so the outer item is last. By then it must still
// have its own id and the text from around its children, "a" and "d". The item without an id gives
// "none", which shows that it doesn't inherit "outer".
TEST(XMLParser, AttributeStackSurvivesChildren) {
    const std::string xml =
        "<list><item id=\"outer\">a<item id=\"inner\">b</item><item>c</item>d</item></list>";
    StoringParser parser(64, {"item"});
    ASSERT_TRUE(parser.Parse(xml.data(), xml.size(), nullptr, nullptr));
    EXPECT_EQ(parser.events, (Events{"inner:b", "none:c", "outer:ad"}));
}

TEST(XMLParser, SetAndGetAttributeOutsideElementsAreHarmless) {
    CKest::XMLParser parser(16);
    // With no element open there is nothing to attach the attribute to, so the look-up below falls
    // back to its default.
    parser.SetAttribute("k", "v");
    EXPECT_EQ(parser.GetAttribute("k", "default"), "default");
    EXPECT_EQ(parser.FindFunctor("a"), nullptr);
    RecordingFunctor* functor = nullptr;
    Events events;
    // The parser owns the functor from this call on; the pointer is kept only to compare it with
    // what FindFunctor returns.
    parser.RegisterFunctor(functor = new RecordingFunctor("a", events));
    EXPECT_EQ(parser.FindFunctor("a"), functor);
}

TEST(XMLParser, OwnsItsFunctors) {
    int deleted = 0;
    Events events;
    {
        // The inner scope ends the parser's life before the final count, while the counter and the
        // event list outlive it.
        CKest::XMLParser parser(16);
        parser.RegisterFunctor(new RecordingFunctor("a", events, &deleted));
        parser.RegisterFunctor(new RecordingFunctor("b", events, &deleted));
        EXPECT_EQ(deleted, 0);
        // An error leaves elements open; their stacks go with the parser.
        const std::string xml = "<a><b>";
        EXPECT_FALSE(parser.Parse(xml.data(), xml.size(), nullptr, nullptr));
    }
    EXPECT_EQ(deleted, 2);
}

// Input placed so that its last byte is the last readable byte before an inaccessible page:
// any read past the given length faults.
TEST(XMLParser, MemoryInputEndsAtItsLength) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // Protection applies to whole pages, so the guard needs a page of its own, directly after the
    // one that holds the input.
    const size_t page = info.dwPageSize;
    char* block = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    struct Case {
        std::string bytes;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"<a>t</a>", true},
        {"<?xml version=\"1.0\"?>\n<a k=\"v\">" + std::string(3000, 't') + "</a>", true},
        {std::string("<a>\0</a>", 8), false},  // a zero byte inside the length is input
        {"<a>t</", false},
    };
    for (const Case& c : cases) {
        // The input ends exactly at the page border: 8 bytes start at block + page - 8. No case
        // may be longer than one page, or start would lie before the block; the longest here is a
        // little over 3000 bytes.
        char* start = block + page - c.bytes.size();
        std::memcpy(start, c.bytes.data(), c.bytes.size());
        Events events;
        CKest::XMLParser parser(16);
        parser.RegisterFunctor(new RecordingFunctor("a", events));
        EXPECT_EQ(parser.Parse(start, c.bytes.size(), nullptr, nullptr), c.ok) << c.bytes;
        // The count is checked for well-formed input only: one start call and one end call, even
        // for 3000 characters of text.
        if (c.ok) {
            EXPECT_EQ(events.size(), 2u) << c.bytes;
        }
    }
    // MEM_RELEASE takes the base address and a size of 0, and frees both pages together.
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST(XMLParser, BytesAfterTheLengthAreNotInput) {
    struct Case {
        std::string bytes;
        size_t length;
        bool ok;
    };
    // The same bytes are parsed with two lengths. Length 8 ends right after "</a>", while 12 takes
    // in "junk" and must fail. The strings with a zero byte are built with an explicit size of 8,
    // since otherwise they would end at that zero and lose "<b>".
    const std::vector<Case> cases = {
        {"<a>t</a>junk", 8, true},
        {"<a>t</a>junk", 12, false},
        {std::string("<a/>\0<b>", 8), 4, true},
        {std::string("<a/>\0<b>", 8), 8, false},
    };
    for (const Case& c : cases) {
        CKest::XMLParser parser(16);
        Events events;
        parser.RegisterFunctor(new RecordingFunctor("a", events));
        EXPECT_EQ(parser.Parse(c.bytes.data(), c.length, nullptr, nullptr), c.ok)
            << c.bytes << " " << c.length;
    }
}

TEST(XMLParser, MalformedInputGivesLineAndExpatText) {
    struct Case {
        const char* label;
        std::string xml;
        int line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unclosed element at the end", "<?xml version=\"1.0\"?>\n<a>\n\t<b>x</b>\n", 4,
         "no element found"},
        {"empty input", "", 1, "no element found"},
        {"mismatched tag", "<a>\n<b>\n</a>", 3, "mismatched tag"},
        {"junk after the root", "<a/>\n\njunk", 3, "junk after document element"},
        {"bad token", "<a>\n<1/></a>", 2, "not well-formed (invalid token)"},
        {"undefined entity", "<a>\n&nope;</a>", 2, "undefined entity"},
    };
    for (const Case& c : cases) {
        Events events;
        CKest::XMLParser parser(16);
        parser.RegisterFunctor(new RecordingFunctor("a", events));
        int line = -1;
        std::string message;
        EXPECT_FALSE(parser.Parse(c.xml.data(), c.xml.size(), &line, &message)) << c.label;
        EXPECT_EQ(line, c.line) << c.label;
        EXPECT_EQ(message, c.message) << c.label;

        // Blocks of 4 bytes split tags and entities across reads, and the line and message must
        // still match those of the parse from memory.
        StoringParser fileParser(4, {"a"});
        ASSERT_TRUE(fileParser.AttachFile(new MemoryFile(c.xml)));
        // Both results are reset so that values left from the first parse can't satisfy the checks
        // below.
        line = -1;
        message.clear();
        EXPECT_FALSE(fileParser.ParseFile(&line, &message)) << c.label;
        EXPECT_EQ(line, c.line) << c.label;
        EXPECT_EQ(message, c.message) << c.label;
    }
}

TEST(XMLParser, OutArgumentsAreFilledOnlyWhenBothAreGiven) {
    CKest::XMLParser parser(16);
    Events events;
    parser.RegisterFunctor(new RecordingFunctor("a", events));
    int line = -1;
    const std::string xml = "<a>";
    // With a null message the line isn't stored either, so it keeps its start value of -1.
    EXPECT_FALSE(parser.Parse(xml.data(), xml.size(), &line, nullptr));
    EXPECT_EQ(line, -1);
}

TEST(AssetXMLParser, FileInputAtBlockEdges) {
    // Sizes below, at and above whole multiples of the block, so the last read is short,
    // empty, or a single byte.
    const int32_t block = 16;
    const std::string head = "<r><item id=\"k\">";
    const std::string tail = "</item></r>";
    for (size_t size : {31u, 32u, 33u, 47u, 48u, 49u, 64u, 160u}) {
        // The head has 16 bytes and the tail 11, so size 31 leaves a body of 4. A size below 27
        // would make this unsigned subtraction wrap around.
        std::string body(size - head.size() - tail.size(), 'b');
        std::string xml = head + body + tail;
        ASSERT_EQ(xml.size(), size);
        StoringParser parser(block, {"item"});
        bool closed = false;
        ASSERT_TRUE(parser.AttachFile(new MemoryFile(xml, -1, -1, &closed)));
        EXPECT_TRUE(parser.ParseFile(nullptr, nullptr)) << size;
        // A single event is expected even when the text spans several blocks, as with the 133-byte
        // body of size 160.
        EXPECT_EQ(parser.events, (Events{"k:" + body})) << size;
        // The file writes to closed when it is closed. That flag is declared after the parser and
        // is gone before the parser's destructor runs, so the file has to be closed here.
        parser.CloseFile();
        EXPECT_TRUE(closed);
    }
}

TEST(AssetXMLParser, FullSizeBlocksOfTheSystemParsers) {
    const int32_t block = 65536;
    // The sizes are one and two whole blocks, then one byte less and one byte more than two. With
    // 131073 the last read brings only the newline after the root's end tag.
    for (size_t size : {65536u, 131072u, 131071u, 131073u}) {
        std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<item id=\"big\">";
        std::string tail = "</item>\n";
        std::string body(size - head.size() - tail.size(), 'x');
        StoringParser parser(block, {"item"});
        ASSERT_TRUE(parser.AttachFile(new MemoryFile(head + body + tail)));
        EXPECT_TRUE(parser.ParseFile(nullptr, nullptr)) << size;
        EXPECT_EQ(parser.events, (Events{"big:" + body})) << size;
    }
}

// Having no file is a plain false result and not a parse error, so the message stays untouched
// although both out arguments are given.
TEST(AssetXMLParser, WithoutAFileParsesNothing) {
    StoringParser parser(16, {"a"});
    int line = -1;
    std::string message = "unchanged";
    EXPECT_FALSE(parser.ParseFile(&line, &message));
    EXPECT_EQ(message, "unchanged");
}

TEST(AssetXMLParser, DestructionClosesTheFile) {
    // The flag lives outside the inner scope because the parser's destructor causes the write to
    // it.
    bool closed = false;
    {
        StoringParser parser(16, {"a"});
        ASSERT_TRUE(parser.AttachFile(new MemoryFile("<a/>", -1, -1, &closed)));
    }
    EXPECT_TRUE(closed);
}

}  // namespace
