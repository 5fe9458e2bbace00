// The plain-directory file system the asset engine uses: the process-wide one when it exists,
// else a private instance (the file system keeps no state). Any thread.
#pragma once

#include "framework/fileal/FileALDirect.h"

CKest::FileALDirect& DirectFileSystem();
