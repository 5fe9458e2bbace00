// The list of delta archives of one archive ("deltacache/" + stem + "-deltas.info": a signed
// 32-bit little-endian count, then per entry a length of 0 to 258 and the name), fetched into the
// base directory when it is not current, and the rule that picks the delta for a build.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace CKest {
class ArchiveAssetManager;
}

class VersionedFileList {
public:
    static constexpr int32_t kMaxNameLength = 258;

    explicit VersionedFileList(const std::string& stem);

    // Reads the list at directory + "/" + name, fetching it through manager first when it is
    // missing or stale. Stops at the first bad record; names that may not become a path are
    // skipped.
    void Load(CKest::ArchiveAssetManager& manager, const std::string& directory);
    // The entry with the smallest number not below wanted's; false when there is none.
    bool PickVersion(const std::string& wanted, std::string& name) const;
    // The number after the last '-', cut at the next '.'; 0 without one.
    static int32_t VersionOf(const std::string& text);

    const std::string& GetName() const { return name; }
    const std::list<std::string>& GetEntries() const { return entries; }

private:
    std::string name;
    std::list<std::string> entries;
};
