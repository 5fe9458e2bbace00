// Three threads store, rewrite and read members of one archive at once, as the updater threads
// do; every member must come back whole and the archive must open again.
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"

#include <thread>

namespace {

// Runs three threads against one open archive, then replays the same steps on a plain map and
// compares the two. The threads use separate name prefixes, so their interleaving cannot change
// the expected result. Errors inside the threads show up through the shared file system error,
// which is read after the join.
class ArchiveThreadsTest : public ArchiveTest {};

TEST_F(ArchiveThreadsTest, ThreeWritersShareOneArchive)
{
    ArchiveFileSystem archive;
    ASSERT_TRUE(archive.Open(Path("t.arc"), true));
    const int perThread = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&archive, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string path = "t" + std::to_string(t) + "/m" + std::to_string(i % 20);
                // Twenty names over sixty rounds means each is stored three times, with lengths
                // growing from 500 to 2683 bytes.
                StoreMember(archive, path, Pattern(static_cast<uint32_t>(t * 1000 + i), 500 + 37 * static_cast<size_t>(i), i % 2 == 0));
                Bytes contents;
                ReadMember(archive, path, contents);
                // Round 6 deletes m9 before it exists, while round 20 deletes an existing m3 that
                // round 23 stores again.
                if (i % 7 == 6)
                    archive.DeleteFile("t" + std::to_string(t) + "/m" + std::to_string((i + 3) % 20));
            }
        });
    }
    // Joining comes before any fatal assertion, since destroying a joinable thread ends the
    // process.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_FALSE(FileSystemHasFailed()) << GetFileSystemError().ToString();
    std::map<std::string, Bytes> expected;
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < perThread; ++i) {
            const std::string path = "t" + std::to_string(t) + "/m" + std::to_string(i % 20);
            expected[path] = Pattern(static_cast<uint32_t>(t * 1000 + i), 500 + 37 * static_cast<size_t>(i), i % 2 == 0);
            if (i % 7 == 6)
                expected.erase("t" + std::to_string(t) + "/m" + std::to_string((i + 3) % 20));
        }
    }
    archive.Compact(true);
    // Reopening makes the comparison use what reached the file.
    archive.Close();
    ASSERT_TRUE(archive.Open(Path("t.arc"), false)) << GetFileSystemError().ToString();
    std::map<std::string, Bytes> members;
    ASSERT_TRUE(ReadAllMembers(archive, members));
    EXPECT_EQ(expected, members);
}

}  // namespace
