// A damaged archive file: opening leaves its group without archive, the archive layer's error
// set for the rest of the process, and the file as it was. Its own program, since the error
// never clears.
#include "framework/fileal/ArchiveErrors.h"
#include "tests/assets/AssetTestSupport.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

namespace {

TEST(BadArchiveTest, LeavesNoArchiveAndAStickyError)
{
    AssetScratch scratch;
    ASSERT_TRUE(scratch.folder.IsCreated());
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    const std::string garbage(4096, '\x5a');
    ASSERT_TRUE(scratch.folder.WriteFile("cache/common.arc", garbage));
    ASSERT_FALSE(GetFileSystemError().IsFailure());
    EXPECT_TRUE(manager.Initialise(true, true));
    EXPECT_TRUE(GetFileSystemError().IsFailure());
    EXPECT_FALSE(manager.HasArchive("common"));
    EXPECT_EQ(manager.OpenArchiveFile("manifest.xml", "common", false), nullptr);
    EXPECT_EQ(scratch.folder.ReadFile("cache/common.arc"), garbage);
    EXPECT_FALSE(manager.OpenArchive("common.arc", "common"));
    EXPECT_TRUE(GetFileSystemError().IsFailure());
}

}  // namespace
