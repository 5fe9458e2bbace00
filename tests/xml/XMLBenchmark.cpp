// Benchmark: prints how fast the writer, the tree reader and the event parser go over a
// document of about 4 MB shaped like a large manifest. Not a test; it only prints figures.
#include "framework/core/AssetXMLParser.h"
#include "framework/core/XMLDocument.h"
#include "tests/xml/TestFiles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The frequency is in ticks per second, so the quotient is seconds. The cast makes the division a
// floating-point one; integer division would drop the fraction.
double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / frequency.QuadPart;
}

class CountingParser : public CKest::AssetXMLParser {
public:
    CountingParser() : AssetXMLParser(65536) {
        // The start callback is the base class's own OnAttribute, so the timed run includes its
        // attribute handling. The end callback only adds up text lengths.
        RegisterFunctor(new CKest::XMLCallbackFunctor<CountingParser>(
            "file", this, &AssetXMLParser::OnAttribute, &CountingParser::OnFileEnd));
    }
    bool AttachFile(CKest::IFile* input) { return file.Attach(input); }
    void OnFileEnd(const char* text) { bytes += std::char_traits<char>::length(text); }
    size_t bytes = 0;
};

}  // namespace

int main() {
    XMLDocument document = XMLDocument::FromRootName("manifest");
    for (int g = 0; g < 40; ++g) {
        XMLElement group("group");
        group.AddAttribute(XMLAttribute("name", "group" + std::to_string(g)));
        group.AddAttribute(XMLAttribute("archive", "archive-" + std::to_string(g)));
        for (int f = 0; f < 1500; ++f) {
            // The ampersand in each path makes the writer escape it and both readers decode it, so
            // the figures include that work.
            XMLElement file = XMLElement::FromNameAndText(
                "file", "assets/textures/set" + std::to_string(g) + "/item_" +
                            std::to_string(f) + "_&_more.dds");
            file.AddAttribute(XMLAttribute("size", std::to_string(f * 37)));
            group.AddChild(file);
        }
        document.root.AddChild(group);
    }
    LARGE_INTEGER t0, t1, t2, t3;
    // Each later reading ends one interval and starts the next, so whatever stands between two
    // readings is timed. Both reader intervals therefore include making a MemoryFile, which copies
    // the whole text.
    QueryPerformanceCounter(&t0);
    std::string text = document.ToString();
    QueryPerformanceCounter(&t1);
    XMLDocument back;
    bool treeOk = back.Load(new MemoryFile(text));
    QueryPerformanceCounter(&t2);
    CountingParser parser;
    parser.AttachFile(new MemoryFile(text));
    bool eventsOk = parser.ParseFile(nullptr, nullptr);
    QueryPerformanceCounter(&t3);
    double megabytes = text.size() / 1048576.0;
    // Each group counts as itself plus 1500 files, and the root adds one: 40 * 1501 + 1 = 60041.
    std::printf("document: %.2f MB, %d elements\n", megabytes, 40 * 1501 + 1);
    std::printf("writer:       %7.1f MB/s\n", megabytes / Seconds(t0, t1));
    std::printf("tree reader:  %7.1f MB/s (%s)\n", megabytes / Seconds(t1, t2),
                treeOk ? "ok" : "failed");
    std::printf("event parser: %7.1f MB/s (%s)\n", megabytes / Seconds(t2, t3),
                eventsOk ? "ok" : "failed");
    // The exit code depends on the two parse results alone, not on the speeds.
    return treeOk && eventsOk ? 0 : 1;
}
