// Indentation and escaping for the XML writer.
#include "framework/core/XMLText.h"

// Produces the writer's indentation and escaped text; a depth of zero or below gives no
// indentation.
std::string MakeIndent(int depth) {
    return std::string(depth > 0 ? static_cast<size_t>(depth) : 0, '\t');
}

std::string EscapeXmlText(const std::string& text, bool inAttribute) {
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced once and existing entities are not recognised, so "&lt;"
    // comes out as "&amp;lt;".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (inAttribute) {
                out += "&quot;";
            } else {
                out += c;
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}
