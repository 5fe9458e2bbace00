// Reading delta lists and picking a delta.
#include "framework/assets/VersionedFileList.h"

#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/core/Strings.h"

#include <cstring>

namespace {

// Reads a binary list of delta names and picks one of them by version number. Load makes the list
// file current, then uses the integer reader for the count and each length and adds accepted names
// to entries. PickVersion compares the numbers VersionOf finds in those names, so it finds nothing
// until Load has added some.
bool ReadInt32(ScopedFile& file, int32_t& value)
{
    uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4) {
        return false;
    }
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
}

}  // namespace

VersionedFileList::VersionedFileList(const std::string& stem) : name("deltacache/" + stem + "-deltas.info")
{
}

void VersionedFileList::Load(CKest::ArchiveAssetManager& manager, const std::string& directory)
{
    const std::string path = directory + "/" + name;
    if (!manager.IsFetchedFileCurrent(name) && !manager.ResumeDownload(name)) {
        return;
    }
    ScopedFile file(DirectFileSystem().OpenRead(path));
    if (file.IsEmpty()) {
        return;
    }
    int32_t count = 0;
    if (!ReadInt32(file, count) || count <= 0) {
        return;
    }
    char text[kMaxNameLength];
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!ReadInt32(file, length) || length < 0 || length > kMaxNameLength ||
            file.Read(text, length) != length) {
            // Entries added before the bad record stay in the list.
            return;
        }
        // The buffer gets no terminator, so the name ends at its first zero byte or at length,
        // whichever comes first.
        std::string entry(text, strnlen(text, size_t(length)));
        if (IsSafeAssetPath(GetAssetDigestName(entry))) {
            entries.push_back(entry);
        }
    }
}

int32_t VersionedFileList::VersionOf(const std::string& text)
{
    size_t dash = text.rfind('-');
    // For "base-12.zip" this leaves "12.zip", and the cut at the dot gives 12. Text whose only
    // dash is at position 0 is kept whole.
    std::string rest = dash == std::string::npos || dash == 0 ? text : text.substr(dash + 1);
    size_t dot = rest.find('.');
    if (dot != std::string::npos && dot != 0) {
        rest = rest.substr(0, dot);
    }
    return ParseInt(rest);
}

bool VersionedFileList::PickVersion(const std::string& wanted, std::string& picked) const
{
    const int32_t want = VersionOf(wanted);
    int32_t best = INT32_MAX;
    for (const std::string& entry : entries) {
        const int32_t version = VersionOf(entry);
        // With 10 wanted, the numbers 8, 15 and 12 pick 15 and then 12; of equal numbers the
        // earlier entry stays.
        if (version >= want && version < best) {
            picked = entry;
            best = version;
        }
    }
    return best != INT32_MAX;
}
