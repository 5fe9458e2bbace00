// Compaction: nothing to do, an exact fit then a cut, the 48-byte remainder record, the quick
// form's stop rule against the full form on a hand-made archive with a small first block, the
// refusal while a member is open, a failed cut, merges in free-list order during a move, and
// moving a directory block down.
#include "ArchiveImageBuilder.h"
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"

namespace {

// Drives Compact on an archive kept in c.arc and judges the outcome by the raw host bytes, by
// FreeSpace and by reading the members back. SetUp leaves a new, open archive; tests with a
// hand-made image close it, write the image over the host and open it again. Host and Live look at
// the file while the engine still has it open, whereas ExpectMembers closes and reopens the
// archive and therefore comes last. Compact(true) is the quick form and Compact(false) the full
// one.
class ArchiveCompactionTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        ASSERT_TRUE(m_archive.Open(Path("c.arc"), true));
    }
    Bytes Host() { return ReadOpenHost(m_archive, Path("c.arc")); }
    // Finds the live file record (tag 2, state 0) with this name in the host file itself, not in
    // the engine's memory. A missing name is reported as a failure and yields a default record, so
    // the caller goes on with meaningless values.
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
        // Reopening makes the check depend on what reached the host, not on what the engine
        // remembers.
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
    // The map iterates in name order, so the members are stored as a, b, c and c ends up last in
    // the host.
    for (const auto& m : members)
        ASSERT_TRUE(StoreMember(m_archive, m.first, m.second));
    const RawRecord b = Live("b");
    // The fit is exact only if both stored lengths agree, so this precondition is checked before b
    // is deleted.
    ASSERT_EQ(b.storedLength, Live("c").storedLength);
    ASSERT_TRUE(m_archive.DeleteFile("b"));
    members.erase("b");
    const size_t before = Host().size();
    EXPECT_TRUE(m_archive.Compact(true));
    EXPECT_EQ(b.offset, Live("c").offset);
    // With c moved into b's place, the host ends where c used to start; it shrinks by c's stored
    // length, which equals b's.
    EXPECT_EQ(before - static_cast<size_t>(b.storedLength), Host().size());
    EXPECT_EQ(0, m_archive.FreeSpace());
    ExpectMembers(members);
}

TEST_F(ArchiveCompactionTest, LongerExtentLeavesA48ByteRemainderRecord)
{
    std::map<std::string, Bytes> members = {{"a", Pattern(1, 3000, false)}, {"b", Pattern(2, 5000, false)},
                                            {"c", Pattern(3, 4000, false)}, {"d", Pattern(4, 2000, false)}};
    // Stored in name order, d is last and shorter than b, so its move fills only the front of b's
    // area.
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
        // The rest of b's area starts right behind the moved d. Its record has no name, and 48
        // bytes is the file record size for an empty name.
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
    // The block takes 16 + 300 = 316 bytes, so the extents from 400 on lie clear of it.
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

    // The result is false although C moves: B still ends the host at 550, so nothing can be cut.
    EXPECT_FALSE(m_archive.Compact(false));
    // C needs 15 of the 20 bytes at 450, so it fits where B with its 50 did not.
    EXPECT_EQ(450, Live("C").offset) << "the full form goes on to C";
    EXPECT_EQ(400, Live("A").offset);
    EXPECT_EQ(500, Live("B").offset);
    ExpectMembers({{"A", Bytes(10, 'a')}, {"B", Bytes(50, 'b')}, {"C", Bytes(15, 'c')}});
}

TEST_F(ArchiveCompactionTest, MergesFollowTheFreeListOnceInListOrder)
{
    // M (1300, 20) moves into T (1100, 40); the remainder (1120, 20) takes the first dead slot
    // that holds 48 bytes and absorbs P behind it but not Q, listed before P; the old area
    // absorbs D before it but not E, listed before D, and is then cut off.
    ArchiveImageBuilder image(600);
    // Record order matters here, since the free list is walked in the order in which these records
    // are written.
    image.Directory(-1, 0, "!ROOT!", 24);
    image.File(0, 0, 0, 1000, 10, 0, "X");
    image.File(0, 0, 0, 1300, 20, 0, "M");
    // Two dead slots: the 40-byte one is too small for a 48-byte record and must be passed over,
    // the 52-byte one is taken.
    image.File(0, 2, 0, 0, 0, 0, "", 40);
    image.File(0, 2, 0, 0, 0, 0, "", 52);
    image.File(0, 1, 0, 1100, 40, 0, "T");
    image.File(0, 1, 0, 1160, 20, 0, "Q");
    image.File(0, 1, 0, 1140, 20, 0, "P");
    image.File(0, 1, 0, 1260, 20, 0, "E");
    image.File(0, 1, 0, 1280, 20, 0, "D");
    image.Place(1000, Bytes(10, 'x'));
    image.Place(1300, Bytes(20, 'm'));
    m_archive.Close();
    WriteHost(Path("c.arc"), image.Image());
    ASSERT_TRUE(m_archive.Open(Path("c.arc"), false));
    EXPECT_TRUE(m_archive.Compact(true));

    // The rows follow the order of the file records on disk, which the moves do not change. The -1
    // values of dead slots are placeholders and are not compared.
    struct Expected {
        const char* slot;
        int32_t size;
        int32_t state;
        int64_t offset;
        int32_t storedLength;
    } const expected[] = {
        {"X", 48, 0, 1000, 10}, {"M", 48, 0, 1100, 20}, {"dead 40", 40, 2, -1, -1},
        {"remainder", 52, 1, 1120, 40}, {"T, old area, cut", 48, 2, -1, -1}, {"Q", 48, 1, 1160, 20},
        {"P", 48, 2, -1, -1}, {"E", 48, 1, 1260, 20}, {"D", 48, 2, -1, -1},
    };
    const Bytes host = Host();
    // The old area 1300 to 1320 joins D at 1280, and the host is cut at the start of the merged
    // extent. E ends at 1280 and touches it too, but was already passed in the list.
    EXPECT_EQ(1280u, host.size());
    std::vector<RawRecord> files;
    for (const RawRecord& r : ReadRawRecords(host)) {
        if (r.tag == 2)
            files.push_back(r);
    }
    // A mismatch must end the test here, because the loop indexes expected by the position in
    // files.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(e.size, files[i].size) << e.slot;
        EXPECT_EQ(e.state, files[i].state) << e.slot;
        if (e.state == 2)
            continue;
        EXPECT_EQ(e.offset, files[i].offset) << e.slot;
        EXPECT_EQ(e.storedLength, files[i].storedLength) << e.slot;
    }
    EXPECT_TRUE(files[3].name.empty());
    // The remainder and P give 40 bytes, Q and E 20 each; the part that was cut off no longer
    // counts.
    EXPECT_EQ(80, m_archive.FreeSpace());
    ExpectMembers({{"M", Bytes(20, 'm')}, {"X", Bytes(10, 'x')}});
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
    // The handle has to go before the last Compact, which succeeds once no member is open.
    open.reset();
    EXPECT_EQ(before, Host());
    // Being refused is a normal outcome and leaves no error behind.
    EXPECT_FALSE(FileSystemHasFailed());
    EXPECT_TRUE(m_archive.Compact(true));
}

TEST_F(ArchiveCompactionTest, FreeSpaceCountsExactlyWhatWasFreed)
{
    EXPECT_EQ(0, m_archive.FreeSpace());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(StoreMember(m_archive, "m" + std::to_string(i), Pattern(i, 1000, false)));
    int64_t expected = 0;
    // Members 0 and 2 are freed first, so deleting 1 joins extents on both sides; a merge must
    // neither lose bytes nor count them twice.
    for (int i : {0, 2, 1}) {
        // The length has to be read before the delete, as Live finds only live records.
        expected += Live("m" + std::to_string(i)).storedLength;
        ASSERT_TRUE(m_archive.DeleteFile("m" + std::to_string(i)));
        EXPECT_EQ(expected, m_archive.FreeSpace());
    }
}

class NoCutFileInterface : public CKest::WinFileInterface {
public:
    // Leaves the length alone without reporting anything, so the engine can notice the failed cut
    // only by checking the host afterwards.
    void SetLength(CKest::IFile*, int64_t) override {}
};

TEST_F(ArchiveCompactionTest, FailedCutIsAFailureAndTheRecordStaysFree)
{
    ASSERT_TRUE(StoreMember(m_archive, "a", Pattern(1, 1000, false)));
    ASSERT_TRUE(StoreMember(m_archive, "b", Pattern(2, 4000, false)));
    ASSERT_TRUE(m_archive.DeleteFile("b"));
    // The host is released first, because a second engine is about to open the same file.
    m_archive.Close();
    ArchiveFileSystem stubborn(std::unique_ptr<CKest::FileInterface>(new NoCutFileInterface));
    ASSERT_TRUE(stubborn.Open(Path("c.arc"), false));
    const int64_t free = stubborn.FreeSpace();
    EXPECT_FALSE(stubborn.Compact(true));
    EXPECT_EQ(ErrFailedToWriteToFile, GetFileSystemError());
    stubborn.Close();
    // The error outlives the engine that caused it, so it is cleared before the next one starts.
    ClearFileSystemErrorForTesting();
    ASSERT_TRUE(m_archive.Open(Path("c.arc"), false));
    EXPECT_EQ(free, m_archive.FreeSpace());
}

TEST_F(ArchiveCompactionTest, FullFormMovesASecondBlockDown)
{
    const std::string stem(180, 'q');
    std::map<std::string, Bytes> members;
    // Stored first, this member lies directly behind the first block, and deleting it later opens
    // a gap below everything stored after it.
    ASSERT_TRUE(StoreMember(m_archive, "hole", Pattern(999, 60000, false)));
    int i = 0;
    // Bytes 8 to 10 are the low part of the header's link to the next block, zero while there is
    // only one. The limit of 2000 keeps the loop finite if no second block appears.
    while (Host()[8] == 0 && Host()[9] == 0 && Host()[10] == 0 && i < 2000) {
        members[stem + std::to_string(i)] = Pattern(i, 50, false);
        ASSERT_TRUE(StoreMember(m_archive, stem + std::to_string(i), members[stem + std::to_string(i)]));
        ++i;
    }
    const Bytes grown = Host();
    const int64_t secondBlock = grown[8] | grown[9] << 8 | grown[10] << 16;
    // Confirms that the second block lies above the whole hole, as otherwise there would be
    // nothing to move down.
    ASSERT_GT(secondBlock, 51216 + 60000);
    ASSERT_TRUE(m_archive.DeleteFile("hole"));
    m_archive.Compact(false);
    const Bytes after = Host();
    const int64_t moved = after[8] | after[9] << 8 | after[10] << 16;
    // 51216 is the end of the first block, 16 + 51200, where the hole began.
    EXPECT_EQ(51216, moved);
    EXPECT_LT(after.size(), grown.size());
    ExpectMembers(members);
}

}  // namespace
