// Block-wise file input for the event-style XML parser.
#include "framework/core/AssetXMLParser.h"

namespace CKest {

// Feeds an open file to the XML parser one buffer at a time until the final piece or an error, and
// closes the file on destruction.
AssetXMLParser::AssetXMLParser(int32_t bufferSize) : XMLParser(bufferSize) {}

AssetXMLParser::~AssetXMLParser() { CloseFile(); }

bool AssetXMLParser::ParseFile(int* line, std::string* message) {
    if (file.IsEmpty() || !Buffer()) {
        return false;
    }
    for (;;) {
        int32_t count = file.Read(Buffer(), BufferSize());
        if (count < 0) {
            count = 0;
        }
        // With a buffer of 1000 bytes, a file of 2000 takes three rounds, the last one empty; a
        // failed read also ends the input this way.
        bool isFinal = count < BufferSize();
        if (!ParseChunk(Buffer(), count, isFinal)) {
            GetErrorInfo(line, message);
            return false;
        }
        if (isFinal) {
            return true;
        }
    }
}

void AssetXMLParser::CloseFile() { file.Close(); }

void AssetXMLParser::OnAttribute(const char* name, const char* value) {
    SetAttribute(name ? name : "", value ? value : "");
}

}  // namespace CKest
