// Compacting one archive when it carries more than 51,200 free bytes: the status token goes
// to the progress callback first, then the quick compaction runs, then one trace line gives
// the free space before and after as full 64-bit figures. The archive is reached through
// CompactionTarget so that figures no test archive reaches can be given. Caller's thread.
#pragma once

#include <cstdint>

class LogFile;

namespace CKest {

class AssetManagerProgressCallback;

class CompactionTarget {
public:
    virtual ~CompactionTarget() = default;
    virtual int64_t FreeSpace() = 0;
    virtual void Compact() = 0;
};

constexpr int64_t kCompactThreshold = 51200;

// True when the archive was compacted; callback and log may be null.
bool CompactWhenWorthwhile(CompactionTarget& target, AssetManagerProgressCallback* callback, LogFile* log);

}  // namespace CKest
