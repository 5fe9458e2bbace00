// Element path helpers.
#include "framework/core/XMLPath.h"

// Splits paths purely by the position of a '/', from the back for leaf and parent and from the
// front for components. "/a/b" has the leaf "b" and the parent "/a"; a path ending in '/' has an
// empty leaf.
std::string GetPathLeaf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetPathParent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PopPathComponent(const std::string& path, std::string& rest) {
    size_t slash = path.find('/');
    if (slash == std::string::npos) {
        std::string component = path;
        rest.clear();
        return component;
    }
    if (slash == 0) {
        rest = path.substr(1);
        return std::string("/");
    }
    // The component is copied before rest is written, so path and rest may be the same string.
    std::string component = path.substr(0, slash);
    rest = path.substr(slash + 1);
    return component;
}
