// One element of an in-memory XML tree (name, attributes, children by value, text) and its
// serialiser in the system's fixed layout. Plain values without locks; the owner guards them.
#pragma once

#include <string>
#include <vector>

class XMLAttribute {
public:
    XMLAttribute(const std::string& name, const std::string& value);

    // name="value" with the value escaped for an attribute.
    std::string ToString() const;

    std::string name;
    // Unescaped.
    std::string value;
};

class XMLElement {
public:
    explicit XMLElement(const std::string& name = std::string());
    static XMLElement FromNameAndText(const std::string& name, const std::string& text);

    void AddAttribute(const XMLAttribute& attribute);
    // Appends a copy of the element and its subtree.
    void AddChild(const XMLElement& element);
    // The first attribute with exactly this name, or null.
    XMLAttribute* FindAttribute(const std::string& attributeName);
    const XMLAttribute* FindAttribute(const std::string& attributeName) const;

    // The element and its subtree at the given depth of indentation, ending with a line break.
    // Attributes go one per line when the estimated line width reaches 70.
    std::string ToString(int depth) const;

    std::string name;
    // In document order; names need not be unique.
    std::vector<XMLAttribute> attributes;
    // In document order.
    std::vector<XMLElement> children;
    // Unescaped character data; empty when there is none.
    std::string text;
};
