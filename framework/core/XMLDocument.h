// An in-memory XML document (optional line after the declaration and a root element) with path
// look-ups, path-based insertion, the writer and the tree reader. A plain value without locks:
// its owner guards it and uses it on one thread at a time.
#pragma once

#include "framework/core/XMLElement.h"

#include <string>
#include <vector>

namespace CKest {
class IFile;
}
class ScopedFile;

class XMLDocument {
public:
    XMLDocument() = default;
    ~XMLDocument() = default;
    static XMLDocument FromRootName(const std::string& rootName);

    // Absolute path only. Creates missing elements along the path (an unnamed, empty root
    // takes the path's first component as its name) and appends a copy of element at its end.
    // False, with the document unchanged, for a relative path, an empty component or a root
    // name that differs from the first component.
    bool AddElementAtPath(const std::string& path, const XMLElement& element);
    // The first element that FindElements finds, or null.
    XMLElement* FindElement(const std::string& path);
    // "/a/b" starts at a root named a; "a/b" matches an element a at any depth followed by b
    // at any depth below it. Clears out, fills it and answers whether it holds anything.
    bool FindElements(const std::string& path, bool firstOnly, std::vector<XMLElement*>& out);

    // The whole file text: declaration, the extra line when set, the root element.
    std::string ToString() const;
    // One write of ToString to an open file; true when every byte was written. The caller
    // opens and closes the file.
    bool WriteToFile(CKest::IFile* file) const;
    // Reads an open file into this document and closes it; false for a null file, a read
    // error or malformed XML, and then the document is unchanged.
    bool Load(CKest::IFile* file);
    // Reads the held file; on success the first top-level element replaces the root.
    bool Read(ScopedFile& file);

    // Written on its own line after the declaration when not empty.
    std::string extraLine;
    XMLElement root;
};
