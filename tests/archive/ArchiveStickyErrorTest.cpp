// FileSystemLastError: one failure makes every later open of any archive or member fail, and a
// store refuses before it touches the host file.
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"

#include <functional>

namespace {

// Checks the one error record that all ArchiveFileSystem objects share. A failure in one archive
// refuses opens, reads and stores in the others until the record is cleared. A success leaves a
// recorded failure in place, while another failure replaces it. The tests cause failures through
// archive calls or set them directly, then compare the recorded text.
class ArchiveStickyErrorTest : public ArchiveTest {};

TEST_F(ArchiveStickyErrorTest, OneFailureRefusesEverythingAfterIt)
{
    ArchiveFileSystem first;
    ArchiveFileSystem second;
    ASSERT_TRUE(first.Open(Path("1.arc"), true));
    ASSERT_TRUE(second.Open(Path("2.arc"), true));
    ASSERT_TRUE(StoreMember(first, "dir/m", Pattern(1, 100, true)));
    ASSERT_TRUE(StoreMember(second, "n", Pattern(2, 100, true)));
    // Closed for the snapshot and opened again below, so that second is already open when the
    // failure happens.
    second.Close();
    const Bytes before = ReadHost(Path("2.arc"));
    // An archive without data takes 16 + 51200 = 51216 bytes, so a larger file shows that the data
    // of "n" is in it.
    ASSERT_GT(before.size(), 51216u);
    ASSERT_TRUE(second.Open(Path("2.arc"), false));

    // The failure is caused through first, while the store checks below use second.
    EXPECT_EQ(nullptr, first.OpenFile("dir", 0));
    EXPECT_EQ("Opening directory as file", GetFileSystemError().ToString().substr(0, 25));

    struct Step {
        const char* what;
        bool refused;
    };
    Bytes contents;
    ArchiveFileSystem third;
    // The three calls run here, in order and with the failure standing; the loop only reports
    // their results.
    const Step steps[] = {
        {"read of a member of the same archive", !ReadMember(first, "dir/m", contents)},
        {"read of a member of another archive", !ReadMember(second, "n", contents)},
        {"open of a third archive", !third.Open(Path("3.arc"), true)},
    };
    for (const Step& s : steps)
        EXPECT_TRUE(s.refused) << s.what;

    // One call rewrites an existing member and the other would need a new directory; both are
    // judged by the host bytes.
    second.WriteFile(nullptr, before.data(), 100, 100, "n", true, 5);
    second.WriteFile(nullptr, before.data(), 100, 100, "brand/new", true, 5);
    second.Close();
    EXPECT_EQ(before, ReadHost(Path("2.arc"))) << "a store after a failure must not touch the host";
    EXPECT_FALSE(second.Open(Path("2.arc"), false)) << "a recorded failure refuses opens";
    second.Close();
    EXPECT_EQ(ErrOpeningDirectoryAsFile, GetFileSystemError());

    // Clearing the record is enough: the same object opens again and "n" is still readable.
    ClearFileSystemErrorForTesting();
    ASSERT_TRUE(second.Open(Path("2.arc"), false));
    EXPECT_TRUE(ReadMember(second, "n", contents));
}

TEST_F(ArchiveStickyErrorTest, OnlyAnotherFailureReplacesAFailure)
{
    SetFileSystemError(OkFileSystem);
    EXPECT_FALSE(FileSystemHasFailed()) << "a success on a clear record";
    // The detail goes in front of the message, giving "x (Failed to read file)".
    SetFileSystemError(ErrFailedToReadFile.WithDetail("x"));
    struct Case {
        const char* what;
        ErrorCode value;
        const char* text;
    } const cases[] = {
        {"the archive layer's success", OkFileSystem, "x (Failed to read file)"},
        {"the general success", ResultSuccess, "x (Failed to read file)"},
        {"another failure", ErrFileSystemCorrupt, "File system is corrupt"},
        {"a success after it", OkFileSystem.WithDetail("y"), "File system is corrupt"},
    };
    // The cases build on each other: the third replaces the text, and the fourth shows that a
    // success leaves the new text alone.
    for (const Case& c : cases) {
        SetFileSystemError(c.value);
        EXPECT_TRUE(FileSystemHasFailed()) << c.what;
        EXPECT_EQ(std::string(c.text), GetFileSystemError().ToString()) << c.what;
    }
}

TEST_F(ArchiveStickyErrorTest, ClosedArchiveRecordsItsDetails)
{
    ArchiveFileSystem closed;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {"open a member", [&] { EXPECT_EQ(nullptr, closed.OpenFile("x", 0)); }, "File system is not open"},
        {"delete", [&] { EXPECT_FALSE(closed.DeleteFile("x")); }, "When deleting file (File system is not open)"},
        {"store", [&] { closed.WriteFile(nullptr, nullptr, 0, 0, "x", true, 5); }, "When updating file (File system is not open)"},
    };
    for (const Case& c : cases) {
        // The text compared below can then come only from this action.
        ClearFileSystemErrorForTesting();
        c.action();
        EXPECT_EQ(std::string(c.text), GetFileSystemError().ToString()) << c.what;
    }
}

TEST_F(ArchiveStickyErrorTest, UncreatableHostRecordsItsPath)
{
    ArchiveFileSystem archive;
    const std::string path = Path("no_such_folder\\x.arc");
    // Creation is allowed, but the parent folder is missing, so the open fails and records the
    // full path as its detail.
    EXPECT_FALSE(archive.Open(path, true));
    EXPECT_EQ(path + " (Failed to open file)", GetFileSystemError().ToString());
}

}  // namespace
