// Element and attribute values and the element serialiser.
#include "framework/core/XMLElement.h"

#include "framework/core/XMLText.h"

// Estimated widths at or above this put each attribute on a line of its own.
static const size_t kWrapWidth = 70;

XMLAttribute::XMLAttribute(const std::string& name, const std::string& value)
    : name(name), value(value) {}

std::string XMLAttribute::ToString() const {
    // Only the value is escaped; the name goes out as it is.
    return name + "=\"" + EscapeXmlText(value, true) + "\"";
}

XMLElement::XMLElement(const std::string& name) : name(name) {}

XMLElement XMLElement::FromNameAndText(const std::string& name, const std::string& text) {
    XMLElement element(name);
    element.text = text;
    return element;
}

void XMLElement::AddAttribute(const XMLAttribute& attribute) { attributes.push_back(attribute); }

void XMLElement::AddChild(const XMLElement& element) { children.push_back(element); }

// Searches in order, so the first of several equal names wins. The pointer refers into the
// attributes vector and can dangle once an attribute is added.
XMLAttribute* XMLElement::FindAttribute(const std::string& attributeName) {
    for (XMLAttribute& attribute : attributes) {
        if (attribute.name == attributeName) {
            return &attribute;
        }
    }
    return nullptr;
}

const XMLAttribute* XMLElement::FindAttribute(const std::string& attributeName) const {
    // Shares the search of the other overload, which changes nothing, so casting away const is
    // harmless here.
    return const_cast<XMLElement*>(this)->FindAttribute(attributeName);
}

std::string XMLElement::ToString(int depth) const {
    std::string s = MakeIndent(depth) + "<" + name;
    if (!attributes.empty()) {
        std::vector<std::string> pieces;
        // Estimates the width of the element on one line: the text before escaping, 4 columns per
        // indentation level, the name twice, and 5 for the characters of "<", ">", "</" and ">".
        // Each attribute adds its escaped length and a space. At depth 1, "item" without text and
        // with id="7" gives 4 + 8 + 5 + 7 = 24, so it stays on one line.
        size_t width = text.size() + 4 * static_cast<size_t>(depth > 0 ? depth : 0) +
                       2 * name.size() + 5;
        for (const XMLAttribute& attribute : attributes) {
            pieces.push_back(attribute.ToString());
            width += pieces.back().size() + 1;
        }
        if (width >= kWrapWidth) {
            for (const std::string& piece : pieces) {
                s += "\n" + MakeIndent(depth + 1) + piece;
            }
            // In the wrapped layout the closing bracket goes on its own line at the element's own
            // indentation.
            s += "\n" + MakeIndent(depth);
        } else {
            for (const std::string& piece : pieces) {
                s += " " + piece;
            }
        }
    }
    if (children.empty() && text.empty()) {
        s += " />\n";
        return s;
    }
    // The text is written ahead of all children, so its position between them is not kept.
    s += ">" + EscapeXmlText(text, false);
    if (!children.empty()) {
        s += "\n";
        for (const XMLElement& child : children) {
            // Each child ends with a line break, so the closing tag below needs only its
            // indentation.
            s += child.ToString(depth + 1);
        }
        s += MakeIndent(depth);
    }
    s += "</" + name + ">\n";
    return s;
}
