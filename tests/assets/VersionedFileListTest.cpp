// Delta numbers read from names and asset bases, and unique temporary files from two threads.
#include "tests/assets/AssetTestSupport.h"

#include "framework/assets/VersionedFileList.h"
#include "framework/fileal/FileALDirect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the pure name rules of VersionedFileList by table, then has two threads ask one manager
// for temporary files at the same time. The second part needs the scratch folder and the global
// file system, and it removes the files it made once the names are compared.
TEST(VersionedFileListTest, VersionOf)
{
    // The number follows the last dash and ends at the first other character: 12x gives 12, x12
    // gives 0. A leading dash acts as a sign.
    const struct {
        const char* text;
        int32_t version;
    } cases[] = {
        {"assetserver/build-1234", 1234},
        {"common-1234.arc", 1234},
        {"common-delta-1234.5.arc", 1234},
        {"a-b-77", 77},
        {"1234", 1234},
        {"-1234", -1234},
        {"common-.arc", 0},
        {"common-x12.arc", 0},
        {"common-12x.arc", 12},
        {"common-.5", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionedFileList::VersionOf(c.text), c.version);
    }
}

TEST(VersionedFileListTest, ListNameFromStem)
{
    EXPECT_EQ(VersionedFileList("common").GetName(), "deltacache/common-deltas.info");
}

TEST(TemporaryFileTest, TwoThreadsGetDifferentFiles)
{
    AssetScratch scratch;
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    constexpr int kPerThread = 50;
    std::vector<std::string> first;
    std::vector<std::string> second;
    auto take = [&manager](std::vector<std::string>& names) {
        for (int i = 0; i < kPerThread; ++i) {
            // Set again on each pass, because the call replaces it with the name it chose.
            std::string path = "some/dir/target.dll";
            CKest::IFile* file = manager.OpenUniqueTemporaryFile(path, *g_fileSystem);
            if (file != nullptr) {
                // Closed but left on disk, so the name stays taken for later calls.
                file->Close();
                names.push_back(path);
            }
        }
    };
    std::thread a(take, std::ref(first));
    std::thread b(take, std::ref(second));
    a.join();
    b.join();
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(first.size(), size_t(kPerThread));
    EXPECT_EQ(second.size(), size_t(kPerThread));
    // The set merges equal names, so 100 entries mean no name was given twice.
    EXPECT_EQ(all.size(), size_t(2 * kPerThread));
    for (const std::string& name : all) {
        // The prefix is 17 characters long; the target's own directory, some/dir, is dropped.
        EXPECT_EQ(name.compare(0, 17, "cache/target.dll-"), 0) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        g_fileSystem->Delete(name);
    }
}

}  // namespace
