// Text pieces of the XML writer: indentation and escaping; stateless, any thread.
#pragma once

#include <string>

// depth TAB characters.
std::string MakeIndent(int depth);
// Copies text byte for byte with '&', '\'', '<' and '>' escaped everywhere and '"' escaped
// only inside an attribute value; bytes of 0x80 and above (UTF-8) pass unchanged.
std::string EscapeXmlText(const std::string& text, bool inAttribute);
