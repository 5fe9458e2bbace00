// Compaction: nothing to do, an exact fit then a cut, the 48-byte remainder record, the quick
// form's stop rule against the full form on a hand-made archive with a small first block, the
// refusal while a member is open, a failed cut, and moving a directory block down.
#include "ArchiveImageBuilder.h"
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"

namespace {

class ArchiveCompactionTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        ASSERT_TRUE(m_archive.Open(Path("c.arc"), true));
    }
    // The host file is not shared while the engine has it open.
    Bytes Host()
    {
        m_archive.Close();
        const Bytes host = ReadHost(Path("c.arc"));
        EXPECT_TRUE(m_archive.Open(Path("c.arc"), false));
        return host;
    }
    RawRecord Live(const std::string& name)
    {
        for (const RawRecord& r : ReadRawRecords(Host())) {
            if (r.tag == 2 && r.state == 0 && r.name == name)
                return r;
        }
        ADD_FAILURE() << name;
        return RawRecord();
    }
    void ExpectMembers(const std::map<std::string, Bytes>& expected)
    {
        m_archive.Close();
        ASSERT_TRUE(m_archive.Open(Path("c.arc"), false));
        std::map<std::string, Bytes> members;
        ASSERT_TRUE(ReadAllMembers(m_archive, members));
        EXPECT_EQ(expected, members);
    }

    ArchiveFileSystem m_archive;
};

TEST_F(ArchiveCompactionTest, WithoutFreeSpaceNothingChanges)
{
    ASSERT_TRUE(StoreMember(m_archive, "a", Pattern(1, 500, false)));
    const Bytes before = Host();
    EXPECT_FALSE(m_archive.Compact(true));
    EXPECT_FALSE(m_archive.Compact(false));
    EXPECT_EQ(before, Host());
}

TEST_F(ArchiveCompactionTest, ExactFitMovesTheLastMemberAndCutsItsOldArea)
{
    std::map<std::string, Bytes> members = {{"a", Pattern(1, 3000, false)}, {"b", Pattern(2, 2000, false)},
                                            {"c", Pattern(3, 2000, false)}};
    for (const auto& m : members)
        ASSERT_TRUE(StoreMember(m_archive, m.first, m.second));
    const RawRecord b = Live("b");
    ASSERT_EQ(b.storedLength, Live("c").storedLength);
    ASSERT_TRUE(m_archive.DeleteFile("b"));
    members.erase("b");
    const size_t before = Host().size();
    EXPECT_TRUE(m_archive.Compact(true));
    EXPECT_EQ(b.offset, Live("c").offset);
    EXPECT_EQ(before - static_cast<size_t>(b.storedLength), Host().size());
    EXPECT_EQ(0, m_archive.FreeSpace());
    ExpectMembers(members);
}

TEST_F(ArchiveCompactionTest, LongerExtentLeavesA48ByteRemainderRecord)
{
    std::map<std::string, Bytes> members = {{"a", Pattern(1, 3000, false)}, {"b", Pattern(2, 5000, false)},
                                            {"c", Pattern(3, 4000, false)}, {"d", Pattern(4, 2000, false)}};
    for (const auto& m : members)
        ASSERT_TRUE(StoreMember(m_archive, m.first, m.second));
    const RawRecord b = Live("b");
    const RawRecord d = Live("d");
    ASSERT_TRUE(m_archive.DeleteFile("b"));
    members.erase("b");
    EXPECT_TRUE(m_archive.Compact(true));
    EXPECT_EQ(b.offset, Live("d").offset);
    bool remainder = false;
    for (const RawRecord& r : FreeRecords(Host())) {
        if (r.size == 48 && r.name.empty() && r.offset == b.offset + d.storedLength &&
            r.storedLength == b.storedLength - d.storedLength)
            remainder = true;
    }
    EXPECT_TRUE(remainder);
    EXPECT_EQ(b.storedLength - d.storedLength, m_archive.FreeSpace());
    ExpectMembers(members);
}

TEST_F(ArchiveCompactionTest, QuickFormStopsAtTheFirstMemberThatCannotMove)
{
    // A (400, 10), free F (450, 20), C (480, 15), B (500, 50) last: B does not fit F.
    ArchiveImageBuilder image(300);
    image.Directory(-1, 0, "!ROOT!", 24);
    image.File(0, 0, 0, 400, 10, 0, "A");
    image.File(0, 1, 0, 450, 20, 0, "");
    image.File(0, 0, 0, 480, 15, 0, "C");
    image.File(0, 0, 0, 500, 50, 0, "B");
    image.Place(400, Bytes(10, 'a'));
    image.Place(480, Bytes(15, 'c'));
    image.Place(500, Bytes(50, 'b'));
    m_archive.Close();
    WriteHost(Path("c.arc"), image.Image());
    ASSERT_TRUE(m_archive.Open(Path("c.arc"), false));
    const Bytes before = Host();
    EXPECT_FALSE(m_archive.Compact(true));
    EXPECT_EQ(before, Host()) << "the quick form must not try C";

    EXPECT_FALSE(m_archive.Compact(false));
    EXPECT_EQ(450, Live("C").offset) << "the full form goes on to C";
    EXPECT_EQ(400, Live("A").offset);
    EXPECT_EQ(500, Live("B").offset);
    ExpectMembers({{"A", Bytes(10, 'a')}, {"B", Bytes(50, 'b')}, {"C", Bytes(15, 'c')}});
}

TEST_F(ArchiveCompactionTest, OpenMemberRefusesCompaction)
{
    ASSERT_TRUE(StoreMember(m_archive, "a", Pattern(1, 3000, false)));
    ASSERT_TRUE(StoreMember(m_archive, "b", Pattern(2, 3000, false)));
    ASSERT_TRUE(m_archive.DeleteFile("a"));
    const Bytes before = Host();
    std::unique_ptr<ArchiveFileHandle> open(m_archive.OpenFile("b", 0));
    ASSERT_TRUE(open);
    EXPECT_FALSE(m_archive.Compact(true));
    EXPECT_FALSE(m_archive.Compact(false));
    open.reset();
    EXPECT_EQ(before, Host());
    EXPECT_FALSE(FileSystemHasFailed());
    EXPECT_TRUE(m_archive.Compact(true));
}

TEST_F(ArchiveCompactionTest, FreeSpaceCountsExactlyWhatWasFreed)
{
    EXPECT_EQ(0, m_archive.FreeSpace());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(StoreMember(m_archive, "m" + std::to_string(i), Pattern(i, 1000, false)));
    int64_t expected = 0;
    for (int i : {0, 2, 1}) {
        expected += Live("m" + std::to_string(i)).storedLength;
        ASSERT_TRUE(m_archive.DeleteFile("m" + std::to_string(i)));
        EXPECT_EQ(expected, m_archive.FreeSpace());
    }
}

class NoCutFileInterface : public CKest::WinFileInterface {
public:
    void SetLength(CKest::IFile*, int64_t) override {}
};

TEST_F(ArchiveCompactionTest, FailedCutIsAFailureAndTheRecordStaysFree)
{
    ASSERT_TRUE(StoreMember(m_archive, "a", Pattern(1, 1000, false)));
    ASSERT_TRUE(StoreMember(m_archive, "b", Pattern(2, 4000, false)));
    ASSERT_TRUE(m_archive.DeleteFile("b"));
    m_archive.Close();
    ArchiveFileSystem stubborn(std::unique_ptr<CKest::FileInterface>(new NoCutFileInterface));
    ASSERT_TRUE(stubborn.Open(Path("c.arc"), false));
    const int64_t free = stubborn.FreeSpace();
    EXPECT_FALSE(stubborn.Compact(true));
    EXPECT_EQ(ErrFailedToWriteToFile, GetFileSystemError());
    stubborn.Close();
    ClearFileSystemErrorForTesting();
    ASSERT_TRUE(m_archive.Open(Path("c.arc"), false));
    EXPECT_EQ(free, m_archive.FreeSpace());
}

TEST_F(ArchiveCompactionTest, FullFormMovesASecondBlockDown)
{
    const std::string stem(180, 'q');
    std::map<std::string, Bytes> members;
    ASSERT_TRUE(StoreMember(m_archive, "hole", Pattern(999, 60000, false)));
    int i = 0;
    while (Host()[8] == 0 && Host()[9] == 0 && Host()[10] == 0 && i < 2000) {
        members[stem + std::to_string(i)] = Pattern(i, 50, false);
        ASSERT_TRUE(StoreMember(m_archive, stem + std::to_string(i), members[stem + std::to_string(i)]));
        ++i;
    }
    const Bytes grown = Host();
    const int64_t secondBlock = grown[8] | grown[9] << 8 | grown[10] << 16;
    ASSERT_GT(secondBlock, 51216 + 60000);
    ASSERT_TRUE(m_archive.DeleteFile("hole"));
    m_archive.Compact(false);
    const Bytes after = Host();
    const int64_t moved = after[8] | after[9] << 8 | after[10] << 16;
    EXPECT_EQ(51216, moved);
    EXPECT_LT(after.size(), grown.size());
    ExpectMembers(members);
}

}  // namespace
