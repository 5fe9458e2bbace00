// The store mutex: a name held by another handle makes Initialise wait until it is closed, a
// second Initialise does not wait and reopens every archive, and a name held by another kind of
// object makes Initialise fail without opening anything.
#include "tests/assets/AssetTestSupport.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

namespace {

// Initialise asks for the name again every half second and then opens the archives, which under
// a loaded Wine takes more than a second; a wait that ends only on a time-out takes far longer.
const ULONGLONG kPromptMs = 5000;

class StoreLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.folder.IsCreated()); }

    AssetScratch scratch;
};

TEST_F(StoreLockTest, WaitsWhileTheNameIsHeldAndNotAgain)
{
    HANDLE held = CreateMutexW(nullptr, FALSE, kAssetStoreMutexName);
    ASSERT_NE(held, nullptr);
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    std::atomic<bool> done(false);
    std::atomic<ULONGLONG> returnedAt(0);
    bool result = false;
    std::thread worker([&] {
        result = manager.Initialise(true, true);
        returnedAt = GetTickCount64();
        done = true;
    });
    Sleep(1500);
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(FileExists(SystemWide(scratch.folder.File("cache/common.arc"))));
    ULONGLONG closedAt = GetTickCount64();
    CloseHandle(held);
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_LT(returnedAt.load() - closedAt, kPromptMs);
    EXPECT_TRUE(manager.HasArchive("common"));

    ASSERT_TRUE(manager.GetArchiveInfo("poker").storeHashes != nullptr);
    Hash16 digest;
    for (int i = 0; i < 16; ++i) {
        digest.bytes[i] = static_cast<uint8_t>(i + 1);
    }
    ASSERT_TRUE(scratch.WriteMember("poker", "a.dds", "a"));
    // The first update saves at once; the second only when the store is closed.
    manager.GetArchiveInfo("poker").storeHashes->Set("gone.dds", digest);
    manager.GetArchiveInfo("poker").storeHashes->Set("a.dds", digest);
    ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(manager.Initialise(true, true));
    EXPECT_LT(GetTickCount64() - before, kPromptMs);
    Hash16 read;
    read.Clear();
    ASSERT_TRUE(manager.GetArchiveInfo("poker").storeHashes != nullptr);
    EXPECT_TRUE(manager.GetArchiveInfo("poker").storeHashes->Get("a.dds", read));
    EXPECT_TRUE(read == digest);
    EXPECT_FALSE(manager.GetArchiveInfo("poker").storeHashes->Get("gone.dds", read));
}

TEST_F(StoreLockTest, NameHeldByAnEventFailsAndOpensNothing)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kAssetStoreMutexName);
    ASSERT_NE(event, nullptr);
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    EXPECT_FALSE(manager.AcquireStoreLock());
    EXPECT_FALSE(manager.Initialise(true, true));
    EXPECT_FALSE(manager.HasArchive("common"));
    EXPECT_FALSE(FileExists(SystemWide(scratch.folder.File("cache/common.arc"))));
    CloseHandle(event);
    EXPECT_TRUE(manager.Initialise(true, true));
    EXPECT_TRUE(manager.HasArchive("common"));
}

TEST_F(StoreLockTest, ConstructionMakesEachLevelOfTheBase)
{
    {
        CKest::ArchiveAssetManager manager("cache");
        EXPECT_EQ(manager.GetBaseDirectory(), "cache/");
        EXPECT_TRUE(DirectoryExists(SystemWide(scratch.folder.File("cache"))));
    }
    CKest::ArchiveAssetManager nested("a/b");
    EXPECT_EQ(nested.GetBaseDirectory(), "a/b/");
    EXPECT_TRUE(DirectoryExists(SystemWide(scratch.folder.File("a"))));
    EXPECT_TRUE(DirectoryExists(SystemWide(scratch.folder.File("a/b"))));
}

}  // namespace
