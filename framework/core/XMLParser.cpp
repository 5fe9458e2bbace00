// Event-style XML parser over expat: element stacks, callback dispatch and error details.
#include "framework/core/XMLParser.h"

#include <expat.h>

#include <new>

namespace CKest {

// Largest piece handed to one expat call when a document in memory is longer than expat's
// int length allows.
static const size_t kLargestPiece = 1u << 30;

XMLParserFunctor::XMLParserFunctor(const std::string& elementName) : elementName(elementName) {}

XMLParserFunctor::~XMLParserFunctor() = default;

// The result of ResetParser is not reported here; without an expat parser, ParseChunk answers
// false.
XMLParser::XMLParser(int32_t bufferSize) : bufferSize(bufferSize) { ResetParser(); }

XMLParser::~XMLParser() = default;

// Clears the state of the previous document but keeps the registered callback objects and an
// existing read buffer.
bool XMLParser::ResetParser() {
    parser.reset();
    textStack.clear();
    attributeStack.clear();
    parser = CreateExpatParser(this, &XMLParser::OnStartElement, &XMLParser::OnEndElement,
                               &XMLParser::OnCharacters);
    if (!parser) {
        return false;
    }
    if (!buffer && bufferSize > 0) {
        buffer.reset(new (std::nothrow) char[bufferSize]);
    }
    // A size of zero or less means no buffer is wanted, so its absence is not a failure.
    return bufferSize <= 0 || buffer != nullptr;
}

void XMLParser::RegisterFunctor(XMLParserFunctor* functor) {
    if (functor) {
        // Registering a second object for the same name deletes the first one, so no pointer to it
        // may be kept.
        functors[functor->elementName].reset(functor);
    }
}

XMLParserFunctor* XMLParser::FindFunctor(const std::string& elementName) const {
    auto found = functors.find(elementName);
    return found == functors.end() ? nullptr : found->second.get();
}

bool XMLParser::ParseChunk(const char* data, int32_t length, bool isFinal) {
    if (!parser || length < 0) {
        return false;
    }
    return XML_Parse(parser.get(), data, length, isFinal ? 1 : 0) == XML_STATUS_OK;
}

// Does not reset the parser. Since expat takes no more input after a final piece, call ResetParser
// before parsing another document.
bool XMLParser::Parse(const char* text, size_t length, int* line, std::string* message) {
    if (!text) {
        length = 0;
    }
    size_t offset = 0;
    bool ok = true;
    // Runs at least once, so an empty or null text still reaches expat as a final piece and is
    // reported as an error. A length of 2^30 + 5 goes in as 2^30 bytes, not final, and then 5
    // bytes, final.
    do {
        size_t piece = length - offset < kLargestPiece ? length - offset : kLargestPiece;
        bool isFinal = offset + piece == length;
        ok = ParseChunk(text ? text + offset : nullptr, static_cast<int32_t>(piece), isFinal);
        offset += piece;
    } while (ok && offset < length);
    if (!ok) {
        GetErrorInfo(line, message);
    }
    return ok;
}

void XMLParser::GetErrorInfo(int* line, std::string* message) const {
    // Both pointers are needed; with either one null, neither is filled.
    if (!line || !message) {
        return;
    }
    if (!parser) {
        *line = 0;
        message->clear();
        return;
    }
    *line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser.get()));
    *message = text ? text : "";
}

// The map of a newly opened element is empty. Attributes from the document get into it only when a
// callback stores them here.
void XMLParser::SetAttribute(const std::string& name, const std::string& value) {
    if (!attributeStack.empty()) {
        (*attributeStack.back())[name] = value;
    }
}

std::string XMLParser::GetAttribute(const std::string& name,
                                    const std::string& defaultValue) const {
    if (attributeStack.empty()) {
        return defaultValue;
    }
    const AttributeMap& attributes = *attributeStack.back();
    auto found = attributes.find(name);
    return found == attributes.end() ? defaultValue : found->second;
}

void XMLParser::OnCharacterData(const char* data, int length) {
    // Expat may deliver the text of one element in several calls, so pieces are appended. Text
    // outside any open element is dropped.
    if (!textStack.empty() && length > 0) {
        textStack.back().append(data, static_cast<size_t>(length));
    }
}

void XMLParser::OnStartElement(void* userData, const char* name, const char** attributes) {
    XMLParser* self = static_cast<XMLParser*>(userData);
    // Without callback objects nothing is stacked, and OnEndElement then finds empty stacks and
    // returns.
    if (self->functors.empty()) {
        return;
    }
    // Both stacks grow for unregistered elements too. That keeps them paired with the pops in
    // OnEndElement and keeps a child's text out of its parent's.
    self->textStack.emplace_back();
    self->attributeStack.emplace_back(new AttributeMap);
    XMLParserFunctor* functor = self->FindFunctor(name);
    if (!functor) {
        return;
    }
    if (!attributes || !attributes[0]) {
        functor->OnAttribute("", "");
        return;
    }
    // Expat passes names and values alternately and ends the array with a null pointer, hence the
    // step of 2.
    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        functor->OnAttribute(attributes[i], attributes[i + 1]);
    }
}

void XMLParser::OnEndElement(void* userData, const char* name) {
    XMLParser* self = static_cast<XMLParser*>(userData);
    if (self->textStack.empty() || self->attributeStack.empty()) {
        return;
    }
    // The callback runs before the pops, so GetAttribute still reads the values stored for the
    // ending element.
    if (XMLParserFunctor* functor = self->FindFunctor(name)) {
        functor->OnEnd(self->textStack.back().c_str());
    }
    self->attributeStack.pop_back();
    self->textStack.pop_back();
}

void XMLParser::OnCharacters(void* userData, const char* data, int length) {
    static_cast<XMLParser*>(userData)->OnCharacterData(data, length);
}

}  // namespace CKest
