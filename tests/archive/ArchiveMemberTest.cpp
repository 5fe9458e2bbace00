// Member access through the archive file system: write, seek and read semantics of an open
// member, opens closed without a write, members stored one after another, and the search over
// all members.
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveBuffers.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"
#include "framework/fileal/FileALArchive.h"

#include <cstring>

namespace {

// Checks what a caller sees of archive members through the file system interface. Every test
// starts from a fixture archive holding one member, "ten", with the digits 0 to 9. Edits go
// through an open handle and take effect by its Close, after which the tests read the member back
// through the archive or inspect the raw host bytes. Other tests cover the search, members stored
// in sequence, and contents after the archive is reopened.
class ArchiveMemberTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_fs.reset(CKest::FileALArchive::Create(Path("m.arc")));
        ASSERT_TRUE(m_fs);
        ASSERT_TRUE(StoreMember(*m_fs->GetArchive(), "ten", Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    }
    Bytes Host() { return ReadOpenHost(*m_fs->GetArchive(), Path("m.arc")); }
    // Uses EXPECT because the ASSERT macros need a function returning void; a failed read is
    // reported and the test goes on with whatever was read.
    Bytes Member(const std::string& path)
    {
        Bytes contents;
        EXPECT_TRUE(ReadMember(*m_fs->GetArchive(), path, contents)) << path;
        return contents;
    }

    std::unique_ptr<CKest::FileALArchive> m_fs;
};

enum Opener { kRead, kReadWrite, kWrite };

// One row is one round: open "ten", seek, write if there is text, close, and compare the whole
// member with the expected text.
struct EditCase {
    const char* what;
    Opener opener;
    int32_t seekOffset;
    int32_t seekOrigin;
    const char* written;  // null: no write at all
    const char* expected;
};

// The rule behind the rows is that a write at position p keeps the first p bytes, adds its own and
// drops the old tail. "ab" at 4 gives "0123" plus "ab". Positions are held between 0 and the size,
// so a seek to 20 writes at 10.
TEST_F(ArchiveMemberTest, EditsOfAnOpenMember)
{
    const EditCase cases[] = {
        {"write 3 at the start cuts the rest", kWrite, 0, 0, "abc", "abc"},
        {"open for writing, closed without a write", kWrite, 0, 0, nullptr, "0123456789"},
        {"the read mode is not enforced", kRead, 0, 0, "xy", "xy"},
        {"2 bytes at position 4 leave 6", kReadWrite, 4, 0, "ab", "0123ab"},
        {"a seek past the end stops at the end, a write there extends", kReadWrite, 20, 0, "!!", "0123456789!!"},
        {"relative seek", kReadWrite, 3, 1, "Z", "012Z"},
        {"append from the end", kReadWrite, 0, 2, "end", "0123456789end"},
        {"an empty write still stores", kReadWrite, 5, 0, "", "01234"},
        {"a negative seek stops at 0", kReadWrite, -7, 1, "N", "N"},
    };
    for (const EditCase& c : cases) {
        // Stored afresh for every row, since the row before has usually changed it.
        ASSERT_TRUE(StoreMember(*m_fs->GetArchive(), "ten", Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
        CKest::IFile* file = c.opener == kRead ? m_fs->OpenRead("ten")
                             : c.opener == kWrite ? m_fs->OpenWrite("ten") : m_fs->OpenReadWrite("ten");
        ASSERT_TRUE(file) << c.what;
        // Seek returns the offset it was given, not the position reached: 20 comes back as 20
        // although the position is 10, and -7 as -7.
        EXPECT_EQ(c.seekOffset, file->Seek(c.seekOffset, c.seekOrigin)) << c.what;
        // A null text skips Write and leaves the member whole, while "" calls Write with length 0,
        // which still cuts the member at the position.
        if (c.written) {
            EXPECT_EQ(static_cast<int32_t>(strlen(c.written)), file->Write(c.written, static_cast<int32_t>(strlen(c.written))));
        }
        file->Close();
        const Bytes contents = Member("ten");
        EXPECT_EQ(std::string(c.expected), std::string(contents.begin(), contents.end())) << c.what;
    }
    EXPECT_FALSE(FileSystemHasFailed());
}

TEST_F(ArchiveMemberTest, ReadAtTheEndGivesNothing)
{
    CKest::IFile* file = m_fs->OpenRead("ten");
    ASSERT_TRUE(file);
    EXPECT_EQ(10, file->Size());
    EXPECT_FALSE(file->Eof());
    // Origin 2 counts from the end, so offset 0 lands on position 10, where the read gets nothing
    // and Tell stays.
    file->Seek(0, 2);
    char buffer[4];
    EXPECT_EQ(0, file->Read(buffer, 4));
    EXPECT_TRUE(file->Eof());
    EXPECT_EQ(10, file->Tell());
    file->Close();
}

TEST_F(ArchiveMemberTest, NewMemberOpenedForWritingAndClosedAtOnceIsNotCreated)
{
    const Bytes before = Host();
    CKest::IFile* file = m_fs->OpenWrite("dir/new.bin");
    ASSERT_TRUE(file);
    file->Close();
    EXPECT_FALSE(m_fs->Exists("dir/new.bin"));
    EXPECT_FALSE(m_fs->Exists("dir"));
    // Comparing the whole host file shows that neither a record nor data was written, for the
    // member or for its directory.
    EXPECT_EQ(before, Host());
    // A missing member gives null without recording an error, unlike opening a directory in the
    // slots test below.
    EXPECT_EQ(nullptr, m_fs->OpenRead("dir/new.bin"));
    EXPECT_FALSE(FileSystemHasFailed());
}

TEST_F(ArchiveMemberTest, EmptyMemberIsAShortDeflatedStream)
{
    CKest::IFile* file = m_fs->OpenWrite("empty");
    ASSERT_TRUE(file);
    file->Write("", 0);
    file->Close();
    EXPECT_TRUE(m_fs->Exists("empty"));
    EXPECT_TRUE(Member("empty").empty());
    for (const RawRecord& r : ReadRawRecords(Host())) {
        // Only live records, those with state 0, are looked at.
        if (r.name == "empty" && r.state == 0) {
            EXPECT_EQ(1, r.flags & 1);
            EXPECT_EQ(0, r.uncompressedSize);
            // Even no input deflates to a few bytes, so the stored length is small but not zero.
            EXPECT_GT(r.storedLength, 0);
            EXPECT_LT(r.storedLength, 16);
        }
    }
}

TEST_F(ArchiveMemberTest, FileSystemSlots)
{
    ASSERT_TRUE(StoreMember(*m_fs->GetArchive(), "a/x.xml", Bytes{1}));
    ASSERT_TRUE(StoreMember(*m_fs->GetArchive(), "b.xml", Bytes{2}));
    ASSERT_TRUE(StoreMember(*m_fs->GetArchive(), "a/c/y.xml", Bytes{3}));
    EXPECT_TRUE(m_fs->Exists("a"));
    EXPECT_TRUE(m_fs->Exists("a/c/y.xml"));
    EXPECT_FALSE(m_fs->Move("b.xml", "c.xml"));
    // Reports success yet creates no entry; directories appear when a member is stored below them.
    EXPECT_TRUE(m_fs->CreateDirectory("newdir"));
    EXPECT_FALSE(m_fs->Exists("newdir"));
    EXPECT_FALSE(m_fs->IsNativeFileSystem());
    EXPECT_NE(nullptr, m_fs->GetArchive());
    std::vector<std::string> names;
    CKest::ISearchHandle* search = m_fs->FindFirst("*");
    ASSERT_TRUE(search);
    // FindFirst already holds the first match, so the body runs before FindNext, which refills the
    // same handle.
    do {
        EXPECT_FALSE(search->isDirectory);
        names.push_back(search->name);
    } while (m_fs->FindNext(search));
    EXPECT_TRUE(m_fs->FindClose(search));
    // Full paths in ascending order, not in the order of storing, and without the directories.
    EXPECT_EQ((std::vector<std::string>{"a/c/y.xml", "a/x.xml", "b.xml", "ten"}), names);
    // Opening a directory as a file fails and is recorded.
    EXPECT_EQ(nullptr, m_fs->OpenRead("a"));
    EXPECT_EQ(ErrOpeningDirectoryAsFile, GetFileSystemError());
}

TEST_F(ArchiveMemberTest, MembersStoredOneAfterAnotherHoldOnlyTheirOwnBytes)
{
    // Each store reuses the buffers of the last: larger, smaller, empty and past what is kept.
    const size_t sizes[] = {200000, 10, 0, 150000, 1, ArchiveBuffers::kKeptCapacity + 1000, 3, 90000};
    ArchiveFileSystem& archive = *m_fs->GetArchive();
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
        ASSERT_TRUE(StoreMember(archive, "m" + std::to_string(i), Pattern(uint32_t(i), sizes[i], i % 2 == 0)));
    // A member held open keeps its contents while others are stored and read.
    std::unique_ptr<ArchiveFileHandle> open(archive.OpenFile("m0", 0));
    ASSERT_TRUE(open);
    // m1 grows from 10 to 120000 bytes while m0 is open, so a handle that shared a reused buffer
    // would show wrong bytes below.
    ASSERT_TRUE(StoreMember(archive, "m1", Pattern(100, 120000, true)));
    EXPECT_EQ(Pattern(100, 120000, true), Member("m1"));
    Bytes held(static_cast<size_t>(open->Size()));
    ASSERT_EQ(open->Size(), open->Read(held.data(), open->Size()));
    EXPECT_EQ(Pattern(0, sizes[0], true), held);
    // The handle goes before the file system whose archive it came from.
    open.reset();
    // The old file system must be gone first: in the next line Create runs before reset destroys
    // the previous object, so the host file would be opened twice.
    m_fs.reset();
    m_fs.reset(CKest::FileALArchive::Create(Path("m.arc")));
    ASSERT_TRUE(m_fs);
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        const Bytes expected = i == 1 ? Pattern(100, 120000, true) : Pattern(uint32_t(i), sizes[i], i % 2 == 0);
        EXPECT_EQ(expected, Member("m" + std::to_string(i))) << i;
    }
}

TEST_F(ArchiveMemberTest, SearchOfAnArchiveWithoutFilesIsNull)
{
    std::unique_ptr<CKest::FileALArchive> empty(CKest::FileALArchive::Create(Path("e.arc")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(nullptr, empty->FindFirst("*"));
}

}  // namespace
