// Escaping and address building over the bases of g_assetInternet.
#include "framework/assets/AssetUrls.h"

#include "framework/assets/AssetInternet.h"
#include "framework/core/Strings.h"

#include <cstring>

// Builds the asset server's addresses from digest names and the current bases and builds. Hash
// addresses carry the name inside a query and so escape it first, whereas download addresses use
// it as a plain path.
std::string UrlEscape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // strchr also finds the terminating zero of the list, so a zero byte must be excluded by
        // hand.
        if (c != '\0' && std::strchr(g_urlEscapeCharacters, c) != nullptr) {
            // Without the uint8_t cast a negative char would widen to a value like 0xffffffe9.
            escaped += FormatString("%%%2x", unsigned(uint8_t(c)));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string MakeHashUrl(const std::string& filePath, const std::string& build)
{
    return std::string(g_hashScript) + FormatString("?f=%s&v=%d&build=%s", filePath.c_str(), 1, build.c_str());
}

std::string MakeAssetHashUrl(const std::string& name)
{
    return MakeHashUrl("assets/" + UrlEscape(name), g_assetInternet.GetAssetBuild());
}

std::string MakeSystemHashUrl(const std::string& name)
{
    return MakeHashUrl("system/" + UrlEscape(name), g_assetInternet.GetSystemBuild());
}

std::string MakeDownloadUrl(const std::string& name, bool system)
{
    return system ? g_assetInternet.GetSystemBase() + "/system/" + name
                  : g_assetInternet.GetAssetBase() + "/assets/" + name;
}
