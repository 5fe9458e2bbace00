// Event-style XML parser over expat: each element's attributes and text go to the callback
// object registered for the element's name. A parser owns its expat parser, its read buffer,
// its callback objects and its per-element stacks; it reads one document on one thread.
#pragma once

#include "framework/core/XMLScopedParser.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace CKest {

// Callback object for one element name. Both calls receive zero-terminated UTF-8 texts that
// are valid only during the call.
class XMLParserFunctor {
public:
    explicit XMLParserFunctor(const std::string& elementName);
    virtual ~XMLParserFunctor();
    // Once per attribute in document order at the element's start, or once with two empty
    // texts when the element has none.
    virtual void OnAttribute(const char* name, const char* value) = 0;
    // At the element's end, with all character data directly inside it.
    virtual void OnEnd(const char* text) = 0;

    const std::string elementName;
};

// Callback object that forwards to two member functions of a parser class T (not owned).
template <class T>
class XMLCallbackFunctor : public XMLParserFunctor {
public:
    typedef void (T::*StartFunction)(const char* name, const char* value);
    typedef void (T::*EndFunction)(const char* text);

    XMLCallbackFunctor(const std::string& elementName, T* object, StartFunction startFunction,
                       EndFunction endFunction)
        : XMLParserFunctor(elementName),
          startFunction(startFunction),
          endFunction(endFunction),
          object(object) {}

    void OnAttribute(const char* name, const char* value) override {
        (object->*startFunction)(name, value);
    }
    void OnEnd(const char* text) override { (object->*endFunction)(text); }

private:
    StartFunction startFunction;
    EndFunction endFunction;
    T* object;
};

class XMLParser {
public:
    // bufferSize: bytes per block of file input (the system's parsers use 65,536).
    explicit XMLParser(int32_t bufferSize);
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Appends character data to the innermost open element's text.
    virtual void OnCharacterData(const char* data, int length);
    virtual ~XMLParser();
    // Parses a whole document held in memory: exactly length bytes from text (no terminating
    // zero is needed or looked for), as the final input. On failure, when both line and
    // message are given, they receive expat's line number and error text.
    virtual bool Parse(const char* text, size_t length, int* line, std::string* message);

    // Replaces the expat parser by a fresh one with this object's handlers and allocates the
    // read buffer when there is none; false when either cannot be created.
    bool ResetParser();
    // Takes ownership; one callback object per element name.
    void RegisterFunctor(XMLParserFunctor* functor);
    // One piece of input; true when expat accepts it.
    bool ParseChunk(const char* data, int32_t length, bool isFinal);
    // Both given: expat's current line number and its text for the current error.
    void GetErrorInfo(int* line, std::string* message) const;
    // Stores a value in the innermost open element's attribute map (replacing an earlier one).
    void SetAttribute(const std::string& name, const std::string& value);
    // The value stored for the innermost open element, or defaultValue.
    std::string GetAttribute(const std::string& name, const std::string& defaultValue) const;
    XMLParserFunctor* FindFunctor(const std::string& elementName) const;

protected:
    char* Buffer() const { return buffer.get(); }
    int32_t BufferSize() const { return bufferSize; }

private:
    typedef std::map<std::string, std::string> AttributeMap;

    static void OnStartElement(void* userData, const char* name, const char** attributes);
    static void OnEndElement(void* userData, const char* name);
    static void OnCharacters(void* userData, const char* data, int length);

    ScopedExpatParser parser;
    std::unique_ptr<char[]> buffer;
    int32_t bufferSize;
    std::map<std::string, std::unique_ptr<XMLParserFunctor>> functors;
    std::list<std::string> textStack;
    std::list<std::unique_ptr<AttributeMap>> attributeStack;
};

}  // namespace CKest
