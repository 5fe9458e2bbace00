// The retrying open: five downloads one second apart for a listed file that will not come,
// the launcher's handler on the main thread only, and no download for an unlisted file.
#include "framework/assets/AssetRetry.h"
#include "framework/assets/ManifestParser.h"
#include "tests/assets/AssetTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Drives OpenAssetWithRetry with a manager whose download override notes the time and names of a
// request and then reports failure, so the listed file can never arrive. The fixture writes a
// small manifest into the common archive, parses it into a group list and hangs that list on the
// manager, which is how a file name leads to its archive. The asset manager pointer and the fatal
// handler are globals pointing into one test's setup, so TearDown clears both before the manager
// is destroyed.
class CountingManager : public CKest::ArchiveAssetManager {
public:
    CountingManager() : ArchiveAssetManager("cache") {}

    bool DownloadArchiveFile(const std::string& fileName, const std::string& archiveName) override
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        tries.push_back(now.QuadPart);
        names.push_back(fileName + " in " + archiveName);
        return false;
    }

    // Performance-counter readings: Wine's tick count may lag and jump on a busy machine.
    std::vector<LONGLONG> tries;
    std::vector<std::string> names;
};

std::vector<std::string> g_handled;

void RecordFatal(const std::string& text)
{
    g_handled.push_back(text);
}

class RetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.folder.IsCreated());
        g_assetManager = &manager;
        ASSERT_TRUE(manager.Initialise(false, true));
        ScopedFile file(manager.OpenArchiveFile("manifest.xml", "common", true));
        ASSERT_FALSE(file.IsEmpty());
        std::string document = "<m><group archive='poker'><file>lost.dds</file><file>here.dds</file></group></m>";
        ASSERT_EQ(file.Get()->Write(document.data(), static_cast<int32_t>(document.size())),
                  static_cast<int32_t>(document.size()));
        // Closed by hand because ParseManifest reads the same member while this variable is still
        // in scope.
        file.Close();
        ASSERT_TRUE(ParseManifest(list, "manifest.xml", kManifestWindows));
        manager.manifest = &list;
        // The list is a global that outlives the fixture, so texts from an earlier test would be
        // counted here.
        g_handled.clear();
        SetAssetFatalHandler(&RecordFatal);
    }
    void TearDown() override
    {
        SetAssetFatalHandler(nullptr);
        g_assetManager = nullptr;
    }

    AssetScratch scratch;
    CountingManager manager;
    ManifestGroupList list;
};

TEST_F(RetryTest, FiveTriesASecondApartThenTheHandlerOnTheMainThread)
{
    ScopedFile file;
    EXPECT_FALSE(OpenAssetWithRetry(file, "Lost.DDS"));
    ASSERT_EQ(manager.tries.size(), 5u);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (size_t i = 1; i < manager.tries.size(); ++i) {
        // Ticks become milliseconds: 9600000 ticks at 10000000 per second give 960, which passes.
        // There is no upper bound, since a busy machine can lengthen a wait.
        double milliseconds = 1000.0 * static_cast<double>(manager.tries[i] - manager.tries[i - 1]) /
                              static_cast<double>(frequency.QuadPart);
        EXPECT_GE(milliseconds, 950.0) << i;
    }
    // The manifest says lost.dds, so the lookup ignores case, while the download gets the caller's
    // spelling.
    EXPECT_EQ(manager.names.front(), "Lost.DDS in poker");
    EXPECT_EQ(g_handled, std::vector<std::string>({kLostAssetServerText}));
    EXPECT_TRUE(file.IsEmpty());
}

TEST_F(RetryTest, OtherThreadsAnswerFalseWithoutTheHandler)
{
    // Starts true, so the false checked below must come from the worker.
    bool opened = true;
    std::thread worker([&] {
        ScopedFile file;
        opened = OpenAssetWithRetry(file, "lost.dds");
    });
    worker.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(manager.tries.size(), 5u);
    EXPECT_TRUE(g_handled.empty());
}

TEST_F(RetryTest, PresentOrUnlistedFilesAskNoDownload)
{
    ScopedFile stored(manager.OpenArchiveFile("here.dds", "poker", true));
    ASSERT_EQ(stored.Get()->Write("h", 1), 1);
    stored.Close();
    ScopedFile file;
    EXPECT_TRUE(OpenAssetWithRetry(file, "here.dds"));
    EXPECT_FALSE(file.IsEmpty());
    // The holder still has here.dds open from the call before; a failed open must leave it empty.
    EXPECT_FALSE(OpenAssetWithRetry(file, "unlisted.dds"));
    EXPECT_TRUE(file.IsEmpty());
    // With no manifest even lost.dds counts as unlisted, so it is not tried.
    manager.manifest = nullptr;
    EXPECT_FALSE(OpenAssetWithRetry(file, "lost.dds"));
    SetAssetFatalHandler(nullptr);
    manager.manifest = &list;
    EXPECT_TRUE(manager.tries.empty());
    EXPECT_TRUE(g_handled.empty());
}

}  // namespace
