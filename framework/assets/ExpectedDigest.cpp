// The digest check over the known set and the hash script.
#include "framework/assets/ExpectedDigest.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/core/Strings.h"

bool IsExpectedDigest(const std::string& digestName, bool system, const Hash16& digest,
                      const std::set<Hash16>& known)
{
    if (known.count(digest) != 0) {
        return true;
    }
    Hash16 server;
    const std::string url = system ? MakeSystemHashUrl(digestName) : MakeAssetHashUrl(digestName);
    if (g_assetInternet.IsUpToDate(url, server)) {
        return server == digest;
    }
    return !IsExecutableAssetName(digestName);
}

bool IsExecutableAssetName(const std::string& digestName)
{
    // The extension Windows opens: trailing dots and blanks go, the case does not count.
    std::string name = digestName.substr(0, digestName.find_last_not_of(". ") + 1);
    FoldAssetNameCase(name);
    const std::string extension = GetExtension(name);
    return extension == "exe" || extension == "dll";
}
