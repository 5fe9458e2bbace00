// Helpers for '/'-separated element paths of XML documents; stateless, any thread.
#pragma once

#include <string>

// The text after the last '/', or the whole path when it has none.
std::string GetPathLeaf(const std::string& path);
// The text before the last '/'; "/" when that '/' is the first character; "" without '/'.
std::string GetPathParent(const std::string& path);
// Takes the first component off path: the text before the first '/' (rest: the text after
// it); "/" when the path begins with '/' (rest: the path without it); the whole path when it
// has no '/' (rest: empty).
std::string PopPathComponent(const std::string& path, std::string& rest);
