// Path look-ups, path-based insertion, the document writer and the tree reader's entry points.
#include "framework/core/XMLDocument.h"

#include "framework/core/XMLPath.h"
#include "framework/core/XMLTreeBuilder.h"
#include "framework/fileal/FileAL.h"

#include <climits>

// Answers path look-ups by walking the element tree, builds missing elements for insertions, and
// turns the tree into text and back. FindElement goes through FindElements, which strips a leading
// '/' and leaves the walk to MatchElementPath. Load wraps the file and hands it to Read, which
// parses into a temporary builder and replaces the root only after success. WriteToFile sends the
// text of ToString in a single call. Look-ups return pointers into the tree's child vectors, so a
// later insertion or Read can leave them dangling.
static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Matches path against element and, depending on anyDepth, its descendants. Answers true to
// stop the search (a first-only search found its element).
static bool MatchElementPath(XMLElement& element, const std::string& path, bool anyDepth,
                             bool firstOnly, std::vector<XMLElement*>& out) {
    size_t slash = path.find('/');
    std::string head = slash == std::string::npos ? path : path.substr(0, slash);
    std::string tail = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // With anyDepth a mismatch passes the whole path on to the children. For "a/b" on x > a > b, x
    // does not match, its child a gets "a/b" and matches, and a's child b then gets "b".
    if (element.name != head) {
        if (!anyDepth) {
            return false;
        }
        for (XMLElement& child : element.children) {
            if (MatchElementPath(child, path, anyDepth, firstOnly, out)) {
                return true;
            }
        }
        return false;
    }
    // A trailing '/' also leaves an empty tail, so "a/" matches the same elements as "a".
    if (tail.empty()) {
        out.push_back(&element);
        return firstOnly;
    }
    for (XMLElement& child : element.children) {
        if (MatchElementPath(child, tail, anyDepth, firstOnly, out)) {
            return true;
        }
    }
    return false;
}

XMLDocument XMLDocument::FromRootName(const std::string& rootName) {
    XMLDocument document;
    document.root.name = rootName;
    return document;
}

bool XMLDocument::AddElementAtPath(const std::string& path, const XMLElement& element) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    std::vector<std::string> components;
    std::string rest = path.substr(1);
    // "/a/b" yields a and b. The body runs at least once, so the path "/" yields one empty
    // component, and "/a//b" yields a, "/" and b; the next loop refuses both.
    do {
        std::string remaining;
        components.push_back(PopPathComponent(rest, remaining));
        rest = remaining;
    } while (!rest.empty());
    // Checks all components before the tree is touched, so a refused path leaves no half-built
    // branch.
    for (const std::string& component : components) {
        if (component.empty() || component == "/") {
            return false;
        }
    }
    if (root.name.empty() && root.attributes.empty() && root.children.empty()) {
        root.name = components.front();
    }
    if (root.name != components.front()) {
        return false;
    }
    XMLElement* current = &root;
    // Component 0 is the root itself, so the descent starts at 1. Where siblings share a name, the
    // first one is followed.
    for (size_t i = 1; i < components.size(); ++i) {
        XMLElement* next = nullptr;
        for (XMLElement& child : current->children) {
            if (child.name == components[i]) {
                next = &child;
                break;
            }
        }
        if (!next) {
            // Growing the vector may move the siblings, so next is taken afterwards. current stays
            // valid because it lives in its parent's vector, which is not changed here.
            current->children.emplace_back(components[i]);
            next = &current->children.back();
        }
        current = next;
    }
    current->AddChild(element);
    return true;
}

XMLElement* XMLDocument::FindElement(const std::string& path) {
    std::vector<XMLElement*> found;
    return FindElements(path, true, found) ? found.front() : nullptr;
}

bool XMLDocument::FindElements(const std::string& path, bool firstOnly,
                               std::vector<XMLElement*>& out) {
    out.clear();
    if (path.empty() || path[0] != '/') {
        MatchElementPath(root, path, true, firstOnly, out);
    } else {
        MatchElementPath(root, path.substr(1), false, firstOnly, out);
    }
    return !out.empty();
}

std::string XMLDocument::ToString() const {
    std::string s = kDeclaration;
    if (!extraLine.empty()) {
        s += extraLine + "\n";
    }
    s += root.ToString(0);
    return s;
}

bool XMLDocument::WriteToFile(CKest::IFile* file) const {
    if (!file) {
        return false;
    }
    std::string text = ToString();
    // Write takes a 32-bit length, and a larger size would not survive the cast below.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    int32_t length = static_cast<int32_t>(text.size());
    // A short write counts as failure, although part of the text may already be in the file.
    return file->Write(text.data(), length) == length;
}

bool XMLDocument::Load(CKest::IFile* file) {
    if (!file) {
        return false;
    }
    ScopedFile held(file);
    return Read(held);
}

bool XMLDocument::Read(ScopedFile& file) {
    XMLTreeBuilder builder;
    if (!builder.Parse(file)) {
        return false;
    }
    // Copies the element, because the builder and its tree go away on return. extraLine keeps its
    // earlier value, as reading does not set it.
    root = builder.GetTopElement();
    return true;
}
