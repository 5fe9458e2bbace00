// Builds XML elements from a file through expat: a temporary of XMLDocument::Read, used on
// the caller's thread. It owns its expat parser and its stack of open elements.
#pragma once

#include "framework/core/XMLElement.h"
#include "framework/core/XMLScopedParser.h"

#include <vector>

class ScopedFile;

class XMLTreeBuilder {
public:
    XMLTreeBuilder();
    ~XMLTreeBuilder();
    XMLTreeBuilder(const XMLTreeBuilder&) = delete;
    XMLTreeBuilder& operator=(const XMLTreeBuilder&) = delete;

    // Feeds the file to expat in 8192-byte reads, ending with an empty final piece. False on
    // a read error before the end of the file or when expat refuses the input.
    bool Parse(ScopedFile& file);
    // After a successful Parse: the document's top-level element.
    const XMLElement& GetTopElement() const;

private:
    static void OnStartElement(void* userData, const char* name, const char** attributes);
    static void OnEndElement(void* userData, const char* name);
    static void OnCharacters(void* userData, const char* data, int length);

    ScopedExpatParser parser;
    // Open elements, innermost last; the bottom entry holds the top-level elements.
    std::vector<XMLElement> stack;
};
