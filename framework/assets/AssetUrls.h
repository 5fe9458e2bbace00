// Addresses of the asset server: URL escaping, the hash script's query, the download paths.
// Names are digest names (canonical, without their system mark). Any thread.
#pragma once

#include <string>

// Each byte of g_urlEscapeCharacters (framework/core/Strings.h) becomes '%' and two
// lower-case hexadecimal digits; all else stays.
std::string UrlEscape(const std::string& text);
std::string MakeHashUrl(const std::string& filePath, const std::string& build);
std::string MakeAssetHashUrl(const std::string& name);
std::string MakeSystemHashUrl(const std::string& name);
// The base of the current build + "/system/" or "/assets/" + name, unescaped, no ".lzma".
std::string MakeDownloadUrl(const std::string& name, bool system);
