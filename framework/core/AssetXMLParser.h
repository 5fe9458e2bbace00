// Event-style XML parser that reads its document from an open file in blocks; the base of
// the translation and manifest parsers. It owns the input file; one thread uses it.
#pragma once

#include "framework/core/XMLParser.h"
#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <string>

namespace CKest {

class AssetXMLParser : public XMLParser {
public:
    explicit AssetXMLParser(int32_t bufferSize);
    ~AssetXMLParser() override;

    // Reads the held file in blocks of the buffer size; a block shorter than the buffer
    // (an empty one included) is the final piece. On a parse failure, when both line and
    // message are given, they receive expat's line number and error text.
    bool ParseFile(int* line, std::string* message);
    void CloseFile();
    // Start function for elements whose attributes a subclass reads later: stores each one
    // in the current element's attribute map.
    void OnAttribute(const char* name, const char* value);

protected:
    // The input, attached by the subclass.
    ScopedFile file;
    // The input's name, for the subclass's messages.
    std::string name;
};

}  // namespace CKest
