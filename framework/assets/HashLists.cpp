// Loading a hash list into the known-good set.
#include "framework/assets/HashLists.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/AssetRetry.h"
#include "framework/fileal/FileAL.h"

#include <cstring>
#include <memory>

namespace {

// Fetches a list of digests, reads it in blocks and merges it into the caller's set. The digests
// gather first in a local set, so a read that breaks off leaves the caller's set as it was. The
// steps go download, open, size check, read, merge.
constexpr int32_t kRecordBytes = 16;
constexpr int32_t kReadBlock = 64 * 1024;

void AddRecords(std::set<Hash16>& set, const uint8_t* bytes, int32_t count)
{
    // A full block holds 4096 whole records, so no digest straddles two blocks. A tail shorter
    // than 16 bytes is passed over: of 40 bytes, offsets 0 and 16 are taken and 8 bytes remain.
    for (int32_t offset = 0; offset + kRecordBytes <= count; offset += kRecordBytes) {
        Hash16 hash;
        std::memcpy(hash.bytes, bytes + offset, kRecordBytes);
        if (!hash.IsZero()) {
            set.insert(hash);
        }
    }
}

}  // namespace

bool LoadHashSet(std::set<Hash16>& set, const std::string& name, bool fromCommonArchive)
{
    if (g_assetManager == nullptr) {
        return false;
    }
    bool fetched = fromCommonArchive ? g_assetManager->DownloadArchiveFile(name, "common")
                                     : g_assetManager->DownloadSystemFile(name);
    if (!fetched) {
        return false;
    }
    ScopedFile file;
    if (!OpenAssetWithRetry(file, name)) {
        return true;
    }
    int32_t size = file.Get()->Size();
    if (size < 0 || size / kRecordBytes > kMaxHashListDigests) {
        return false;
    }
    std::set<Hash16> records;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kReadBlock]);
    int32_t total = 0;
    while (total < size) {
        int32_t want = size - total < kReadBlock ? size - total : kReadBlock;
        int32_t got = file.Read(block.get(), want);
        if (got != want) {
            return false;
        }
        AddRecords(records, block.get(), got);
        total += got;
    }
    set.insert(records.begin(), records.end());
    return true;
}
