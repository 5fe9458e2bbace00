// Owner of one expat parser (freed once, when the owner goes) and the creation of a parser
// with its user data and handlers; used by the XML readers, each on its own thread.
#pragma once

#include <memory>

struct XML_ParserStruct;

struct ExpatParserDeleter {
    void operator()(XML_ParserStruct* parser) const;
};

typedef std::unique_ptr<XML_ParserStruct, ExpatParserDeleter> ScopedExpatParser;

typedef void (*ExpatStartHandler)(void* userData, const char* name, const char** attributes);
typedef void (*ExpatEndHandler)(void* userData, const char* name);
typedef void (*ExpatCharacterHandler)(void* userData, const char* data, int length);

// A parser without a fixed encoding (the document's declaration chooses it) that hands its
// element and character data events to the given handlers; empty when expat cannot make one.
ScopedExpatParser CreateExpatParser(void* userData, ExpatStartHandler start, ExpatEndHandler end,
                                    ExpatCharacterHandler characters);
