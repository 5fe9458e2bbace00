// A file that takes no byte past a limit: a write that would pass it is refused whole and
// writes nothing. It owns the file it wraps; Close closes both. Belongs to one thread.
#pragma once

#include "framework/fileal/FileAL.h"

#include <cstdint>

namespace CKest {

// The wrapper around file (owned; closed with it) that refuses every byte past limit.
IFile* CapFileLength(IFile* file, int64_t limit);

}  // namespace CKest
