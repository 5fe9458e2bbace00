// The asset engine's way to the plain-directory file system.
#include "framework/assets/DirectFileSystem.h"

CKest::FileALDirect& DirectFileSystem()
{
    static CKest::FileALDirect fallback;
    return g_fileSystem != nullptr ? *g_fileSystem : fallback;
}
