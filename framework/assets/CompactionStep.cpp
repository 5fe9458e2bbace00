// The compaction step of one archive.
#include "framework/assets/CompactionStep.h"

#include "framework/assets/AssetManagerProgressCallback.h"
#include "framework/core/LogFile.h"

#include <cinttypes>

namespace CKest {

// Measures an archive's free space and compacts it when the threshold is exceeded. Exactly 51,200
// bytes is left alone; 51,201 is compacted. The figure before must be taken ahead of Compact,
// since the trace line reports the difference. True means the compaction ran, not that space was
// gained.
bool CompactWhenWorthwhile(CompactionTarget& target, AssetManagerProgressCallback* callback, LogFile* log)
{
    const int64_t before = target.FreeSpace();
    if (before <= kCompactThreshold) {
        return false;
    }
    if (callback != nullptr) {
        callback->Post("TXT_MSG_OPTIMIZING_DATA");
    }
    target.Compact();
    const int64_t after = target.FreeSpace();
    if (log != nullptr) {
        log->Logf(LogFile::kLevelTrace, "ArchiveAssetManager",
                  "Compact archive-Before:%" PRId64 " After%" PRId64 "-Saving:%" PRId64, before, after,
                  before - after);
    }
    return true;
}

}  // namespace CKest
