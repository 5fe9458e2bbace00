// Tree reader over expat: open elements on a stack, whitespace-only texts dropped at the end.
#include "framework/core/XMLTreeBuilder.h"

#include "framework/fileal/FileAL.h"

#include <expat.h>

// Bytes per read of the input file.
static const int32_t kReadSize = 8192;

// True for an empty text as well.
static bool IsBlankText(const std::string& text) {
    return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

// Expat keeps this object's address for the handlers. A failed creation leaves parser empty, which
// Parse checks.
XMLTreeBuilder::XMLTreeBuilder()
    : parser(CreateExpatParser(this, &XMLTreeBuilder::OnStartElement,
                               &XMLTreeBuilder::OnEndElement, &XMLTreeBuilder::OnCharacters)) {}

XMLTreeBuilder::~XMLTreeBuilder() = default;

bool XMLTreeBuilder::Parse(ScopedFile& file) {
    stack.clear();
    // The unnamed bottom entry acts as parent of the top-level element and gives OnCharacters a
    // place to append. The expat parser is not renewed here, so one builder reads one document.
    stack.emplace_back();
    if (!parser) {
        return false;
    }
    std::vector<char> block(kReadSize);
    for (;;) {
        int32_t count = file.Read(block.data(), kReadSize);
        if (count <= 0) {
            // A count of zero or less can mean the end or an error; only Eof tells them apart.
            if (!file.Eof()) {
                return false;
            }
            count = 0;
        }
        // The empty final piece makes expat check that the document is complete, so an unclosed
        // element fails here.
        bool isFinal = count == 0;
        if (XML_Parse(parser.get(), block.data(), count, isFinal ? 1 : 0) != XML_STATUS_OK) {
            return false;
        }
        if (isFinal) {
            // Requires that only the bottom entry is left and has a child, which GetTopElement
            // relies on.
            return stack.size() == 1 && !stack.front().children.empty();
        }
    }
}

// The reference points into the stack, so copy the element before the builder goes or parses
// again.
const XMLElement& XMLTreeBuilder::GetTopElement() const { return stack.front().children.front(); }

void XMLTreeBuilder::OnStartElement(void* userData, const char* name, const char** attributes) {
    XMLTreeBuilder* self = static_cast<XMLTreeBuilder*>(userData);
    XMLElement element(name);
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        element.AddAttribute(XMLAttribute(attributes[i], attributes[i + 1]));
    }
    self->stack.push_back(std::move(element));
}

void XMLTreeBuilder::OnEndElement(void* userData, const char* name) {
    XMLTreeBuilder* self = static_cast<XMLTreeBuilder*>(userData);
    // Keeps the bottom entry from being popped.
    if (self->stack.size() < 2) {
        return;
    }
    XMLElement element = std::move(self->stack.back());
    self->stack.pop_back();
    // Drops the line breaks and indentation between child elements. A text with any other
    // character is kept whole, including its outer spaces.
    if (IsBlankText(element.text)) {
        element.text.clear();
    }
    // An element joins its parent only when it ends, with its own subtree complete; siblings end
    // in document order, so their order is kept.
    self->stack.back().children.push_back(std::move(element));
}

void XMLTreeBuilder::OnCharacters(void* userData, const char* data, int length) {
    XMLTreeBuilder* self = static_cast<XMLTreeBuilder*>(userData);
    if (length > 0) {
        self->stack.back().text.append(data, static_cast<size_t>(length));
    }
}
