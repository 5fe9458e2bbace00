// Test driver for the Python XML checker: runs the writer, the tree reader and the event
// parser on files named in a job file and dumps what they produce as hex-coded lines.
//
// Job lines (paths relative to the current directory):
//   write <description> <xml out>       build a document from a description and write it
//   read <xml> <description out>        read a file with the tree reader and describe it
//   events <block size> <xml> <names> <out>  event parser over the file in blocks
//   memory <xml> <names> <out>               event parser over the file held in memory
// Description lines: "X <extra line>", then per element in document order
// "E <depth> <name>", "A <name> <value>" and "T <text>"; every text is hex-coded.
// Names file: "E <element name>" and "A <attribute name>"; the recorder serves those elements.
// Event lines: "S <attribute> <value>" per start call, "E <text>" per end call followed by
// "G <attribute> <value>" per stored attribute read back during it, and "OK" or
// "F <line> <message>" at the end.
#include "framework/core/AssetXMLParser.h"
#include "framework/core/XMLDocument.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/WholeFile.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ToHex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

std::string FromHex(const std::string& hex) {
    std::string text;
    if (hex == "-") {
        return text;
    }
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return text;
}

bool WriteDocument(const std::string& descriptionPath, const std::string& xmlPath) {
    std::ifstream in(descriptionPath);
    if (!in) {
        return false;
    }
    XMLDocument document;
    // The open elements, outermost first.
    std::vector<XMLElement*> open;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "X") {
            std::string extra;
            fields >> extra;
            document.extraLine = FromHex(extra);
        } else if (kind == "E") {
            size_t depth = 0;
            std::string name;
            fields >> depth >> name;
            if (depth == 0) {
                document.root = XMLElement(FromHex(name));
                open.assign(1, &document.root);
            } else {
                open.resize(depth);
                open.back()->AddChild(XMLElement(FromHex(name)));
                open.push_back(&open.back()->children.back());
            }
        } else if (kind == "A" && !open.empty()) {
            std::string name, value;
            fields >> name >> value;
            open.back()->AddAttribute(XMLAttribute(FromHex(name), FromHex(value)));
        } else if (kind == "T" && !open.empty()) {
            std::string text;
            fields >> text;
            open.back()->text = FromHex(text);
        }
    }
    ScopedFile out(g_fileSystem->OpenWrite(xmlPath));
    return !out.IsEmpty() && document.WriteToFile(out.Get());
}

void DescribeElement(const XMLElement& element, int depth, std::ostream& out) {
    out << "E " << depth << " " << ToHex(element.name) << "\n";
    for (const XMLAttribute& attribute : element.attributes) {
        out << "A " << ToHex(attribute.name) << " " << ToHex(attribute.value) << "\n";
    }
    if (!element.text.empty()) {
        out << "T " << ToHex(element.text) << "\n";
    }
    for (const XMLElement& child : element.children) {
        DescribeElement(child, depth + 1, out);
    }
}

bool ReadDocument(const std::string& xmlPath, const std::string& outPath) {
    std::ofstream out(outPath, std::ios::binary);
    XMLDocument document;
    if (!document.Load(g_fileSystem->OpenRead(xmlPath))) {
        out << "F\n";
        return true;
    }
    DescribeElement(document.root, 0, out);
    return true;
}

// Registers one callback per element name and records every call it gets. At each end it
// looks up every attribute name of the document, so the dump shows the element's own map.
class EventRecorder : public CKest::AssetXMLParser {
public:
    EventRecorder(int32_t bufferSize, const std::vector<std::string>& elementNames,
                  const std::vector<std::string>& attributeNames)
        : AssetXMLParser(bufferSize), attributeNames(attributeNames) {
        for (const std::string& elementName : elementNames) {
            RegisterFunctor(new CKest::XMLCallbackFunctor<EventRecorder>(
                elementName, this, &EventRecorder::OnStart, &EventRecorder::OnFinish));
        }
    }

    bool AttachFile(CKest::IFile* input) { return file.Attach(input); }

    void OnStart(const char* attributeName, const char* value) {
        out << "S " << ToHex(attributeName) << " " << ToHex(value) << "\n";
        OnAttribute(attributeName, value);
    }

    void OnFinish(const char* text) {
        out << "E " << ToHex(text) << "\n";
        for (const std::string& attributeName : attributeNames) {
            std::string value = GetAttribute(attributeName, "\x01");
            if (value != "\x01") {
                out << "G " << ToHex(attributeName) << " " << ToHex(value) << "\n";
            }
        }
    }

    std::ostringstream out;

private:
    std::vector<std::string> attributeNames;
};

// Names file: "E <element name>" and "A <attribute name>" lines, hex-coded.
bool ReadNames(const std::string& path, std::vector<std::string>& elementNames,
               std::vector<std::string>& attributeNames) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string kind, name;
    while (in >> kind >> name) {
        (kind == "E" ? elementNames : attributeNames).push_back(FromHex(name));
    }
    return true;
}

bool RunEvents(const std::string& xmlPath, int32_t blockSize, bool fromMemory,
               const std::string& namesPath, const std::string& outPath) {
    std::vector<std::string> elementNames, attributeNames;
    if (!ReadNames(namesPath, elementNames, attributeNames)) {
        return false;
    }
    EventRecorder parser(blockSize, elementNames, attributeNames);
    int line = 0;
    std::string message;
    bool ok = false;
    if (fromMemory) {
        std::string text;
        if (!ReadWholeFile(xmlPath, text)) {
            return false;
        }
        // A heap copy of exactly the file's bytes: no terminating zero follows them.
        std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
        std::copy(text.begin(), text.end(), exact.get());
        ok = parser.Parse(exact.get(), text.size(), &line, &message);
    } else {
        if (!parser.AttachFile(g_fileSystem->OpenRead(xmlPath))) {
            return false;
        }
        ok = parser.ParseFile(&line, &message);
    }
    std::ofstream out(outPath, std::ios::binary);
    out << parser.out.str();
    if (ok) {
        out << "OK\n";
    } else {
        out << "F " << line << " " << ToHex(message) << "\n";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "batch") {
        std::fprintf(stderr, "usage: %s batch <job file>\n", argv[0]);
        return 2;
    }
    CreateFileALDirect();
    std::ifstream jobs(argv[2]);
    std::string line;
    int failures = 0;
    while (std::getline(jobs, line)) {
        std::istringstream fields(line);
        std::string kind, a, b, c, d;
        fields >> kind >> a >> b >> c >> d;
        bool ok = false;
        if (kind == "write") {
            ok = WriteDocument(a, b);
        } else if (kind == "read") {
            ok = ReadDocument(a, b);
        } else if (kind == "events") {
            ok = RunEvents(b, std::stoi(a), false, c, d);
        } else if (kind == "memory") {
            ok = RunEvents(a, 0, true, b, c);
        }
        if (!ok) {
            std::fprintf(stderr, "job failed: %s\n", line.c_str());
            ++failures;
        }
    }
    DestroyFileALDirect();
    return failures == 0 ? 0 : 1;
}
