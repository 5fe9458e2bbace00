// The known-good hash lists: "@system-hashes.cache" (a loose file) and "assets-hashes.cache"
// (in the archive "common"), plain runs of 16-byte digests. Main thread, while no worker runs.
#pragma once

#include "framework/assets/Hash16.h"

#include <cstdint>
#include <set>
#include <string>

// Lists longer than this many digests are refused.
inline constexpr int32_t kMaxHashListDigests = 1048576;

// Makes the list current through g_assetManager's download slot, then adds its non-zero
// digests to set. False when the download fails, the list is too long or a read stops before
// its end; true with set unchanged when the list does not open.
bool LoadHashSet(std::set<Hash16>& set, const std::string& name, bool fromCommonArchive);
