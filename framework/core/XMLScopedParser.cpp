// Creation and release of expat parsers.
#include "framework/core/XMLScopedParser.h"

#include <expat.h>

// Ties an expat parser to a unique_ptr: CreateExpatParser makes and wires it, and this deleter
// frees it.
void ExpatParserDeleter::operator()(XML_ParserStruct* parser) const {
    if (parser) {
        XML_ParserFree(parser);
    }
}

ScopedExpatParser CreateExpatParser(void* userData, ExpatStartHandler start, ExpatEndHandler end,
                                    ExpatCharacterHandler characters) {
    ScopedExpatParser parser(XML_ParserCreate(nullptr));
    if (parser) {
        // Expat hands this pointer to all three handlers, so the object must stay at its address
        // while the parser is in use.
        XML_SetUserData(parser.get(), userData);
        XML_SetElementHandler(parser.get(), start, end);
        XML_SetCharacterDataHandler(parser.get(), characters);
    }
    return parser;
}
