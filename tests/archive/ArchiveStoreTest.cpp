// Storing and deleting: where records and data go, first-fit reuse, merging of free extents,
// block growth, rewrites that keep the old data until the new record is live.
#include "ArchiveTestSupport.h"

#include "framework/core/Strings.h"
#include "framework/fileal/ArchiveErrors.h"

#include <windows.h>

namespace {

// Checks where the archive puts records and data in its host file, by parsing the raw bytes after
// each operation. The fixture opens an empty archive, and the tests store and delete members, then
// compare record positions, states and data offsets. Record slots and data extents are followed
// separately, since a new member may reuse one without the other. The last tests cover growth by a
// second block, the 4 GiB limit and a host file that cannot be opened.
class ArchiveStoreTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        ASSERT_TRUE(m_archive.Open(Path("s.arc"), true));
    }
    Bytes Host() { return ReadOpenHost(m_archive, Path("s.arc")); }
    std::vector<RawRecord> Records() { return ReadRawRecords(Host()); }
    // For files only live records match, so a dead slot with the same name is passed over. The
    // pointer leads into the given vector: callers copy the record when they pass a temporary, and
    // keep the vector when they keep the pointer.
    const RawRecord* Find(const std::vector<RawRecord>& records, int tag, const std::string& name)
    {
        for (const RawRecord& r : records) {
            if (r.tag == tag && r.name == name && (tag == 1 || r.state == 0))
                return &r;
        }
        return nullptr;
    }

    ArchiveFileSystem m_archive;
};

TEST_F(ArchiveStoreTest, NestedPathAppendsDirectoriesAndFileInTheFirstBlock)
{
    ASSERT_TRUE(StoreMember(m_archive, "a/b/c.xml", Pattern(1, 300, true)));
    ASSERT_TRUE(StoreMember(m_archive, "a/d.xml", Pattern(2, 300, true)));
    const std::vector<RawRecord> records = Records();
    // "a" serves both paths and is recorded once. The four records checked below are c.xml, a, b
    // and d.xml, in that order.
    ASSERT_EQ(5u, records.size());
    // The file's slot is taken before its directories are made.
    EXPECT_EQ(2, records[1].tag);
    EXPECT_EQ("c.xml", records[1].name);
    // The parent is the id of directory "b", which is 2, even though b's record comes later in the
    // block.
    EXPECT_EQ(2, records[1].parent);
    EXPECT_EQ(48, records[1].size);
    EXPECT_EQ(5, records[1].level);
    EXPECT_EQ(1, records[1].flags & 1);
    EXPECT_EQ(300, records[1].uncompressedSize);
    // The block's 16-byte header and its 51200-byte body come first, so data starts at 16 + 51200
    // = 51216.
    EXPECT_EQ(51216, records[1].offset);
    EXPECT_EQ("a", records[2].name);
    EXPECT_EQ(1, records[2].id);
    EXPECT_EQ(0, records[2].parent);
    EXPECT_EQ(36, records[2].size);
    EXPECT_EQ("b", records[3].name);
    EXPECT_EQ(2, records[3].id);
    EXPECT_EQ(1, records[3].parent);
    EXPECT_EQ("d.xml", records[4].name);
    EXPECT_EQ(1, records[4].parent);
    Bytes host = Host();
    // A record's size does not include its four-byte tag, hence the extra 4. The four zero bytes
    // found there end the list.
    const size_t endTag = static_cast<size_t>(records.back().tagOffset + 4 + records.back().size);
    EXPECT_EQ(0, host[endTag] | host[endTag + 1] | host[endTag + 2] | host[endTag + 3]);
}

TEST_F(ArchiveStoreTest, RewriteKeepsTheSlotAndFreesTheOldExtentAfterwards)
{
    struct Case {
        const char* what;
        size_t first;
        size_t second;
    } cases[] = {{"same length", 4000, 4000}, {"longer", 4000, 9000}, {"shorter", 9000, 1000}};
    for (const Case& c : cases) {
        // Each case has its own name, so every one begins with a new member, not a rewrite of the
        // last.
        const std::string name = std::string("m_") + c.what;
        ASSERT_TRUE(StoreMember(m_archive, name, Pattern(10, c.first, false)));
        const RawRecord before = *Find(Records(), 2, name);
        ASSERT_TRUE(StoreMember(m_archive, name, Pattern(11, c.second, false)));
        const std::vector<RawRecord> records = Records();
        const RawRecord* after = Find(records, 2, name);
        ASSERT_TRUE(after) << c.what;
        // The record is updated in place while the data moves to another extent.
        EXPECT_EQ(before.tagOffset, after->tagOffset) << c.what;
        EXPECT_NE(before.offset, after->offset) << c.what << ": the new data must not go over the old";
        bool oldFreed = false;
        // Looks for a free extent that contains the old one instead of equalling it, because
        // freeing may merge it with free neighbours.
        for (const RawRecord& r : FreeRecords(Host()))
            oldFreed |= r.offset <= before.offset && before.offset + before.storedLength <= r.offset + r.storedLength;
        EXPECT_TRUE(oldFreed) << c.what;
        Bytes contents;
        ASSERT_TRUE(ReadMember(m_archive, name, contents));
        EXPECT_EQ(Pattern(11, c.second, false), contents) << c.what;
    }
}

TEST_F(ArchiveStoreTest, FirstFitTakesTheFirstLongEnoughExtentInListOrder)
{
    ASSERT_TRUE(StoreMember(m_archive, "big", Pattern(1, 8000, false)));
    // Keeps the extents of "big" and "small" apart; as neighbours they would merge when freed and
    // leave only one candidate.
    ASSERT_TRUE(StoreMember(m_archive, "sep1", Pattern(2, 100, false)));
    ASSERT_TRUE(StoreMember(m_archive, "small", Pattern(3, 3000, false)));
    ASSERT_TRUE(StoreMember(m_archive, "sep2", Pattern(4, 100, false)));
    const RawRecord big = *Find(Records(), 2, "big");
    ASSERT_TRUE(m_archive.DeleteFile("big"));
    ASSERT_TRUE(m_archive.DeleteFile("small"));
    // Fits both; the earlier list entry wins over the exact-ish later one.
    ASSERT_TRUE(StoreMember(m_archive, "new", Pattern(5, 2990, false)));
    // The extent of "big" is chosen although that of "small" would waste far less.
    EXPECT_EQ(big.offset, Find(Records(), 2, "new")->offset);
}

TEST_F(ArchiveStoreTest, ExactFitWithTooSmallSlotGetsANewSlotAndTheOldBecomesDead)
{
    ASSERT_TRUE(StoreMember(m_archive, "s", Pattern(1, 2000, false)));
    ASSERT_TRUE(StoreMember(m_archive, "tail", Pattern(2, 100, false)));
    const RawRecord old = *Find(Records(), 2, "s");
    ASSERT_TRUE(m_archive.DeleteFile("s"));
    // Forty characters do not fit the record slot made for the name "s", so that slot cannot be
    // used again.
    const std::string longName(40, 'n');
    // The same pattern and length as "s" gives the same stored length, so the freed extent fits
    // exactly.
    ASSERT_TRUE(StoreMember(m_archive, longName, Pattern(1, 2000, false)));
    const std::vector<RawRecord> records = Records();
    const RawRecord* created = Find(records, 2, longName);
    ASSERT_TRUE(created);
    EXPECT_EQ(old.offset, created->offset);
    EXPECT_NE(old.tagOffset, created->tagOffset);
    for (const RawRecord& r : records) {
        if (r.tagOffset == old.tagOffset) {
            // The extent has passed to the new record, so the old record describes nothing any
            // more and is marked dead with state 2.
            EXPECT_EQ(2, r.state);
        }
    }
}

TEST_F(ArchiveStoreTest, DeleteMergesBothNeighboursAndCountsFreeSpaceExactly)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(StoreMember(m_archive, "f" + std::to_string(i), Pattern(20 + i, 1500, false)));
    std::vector<RawRecord> records = Records();
    const int64_t start = Find(records, 2, "f0")->offset;
    // The members were stored one after another, so their three lengths add up to one unbroken
    // range starting at f0. f3 stays and borders it.
    const int64_t length = Find(records, 2, "f0")->storedLength + Find(records, 2, "f1")->storedLength +
                           Find(records, 2, "f2")->storedLength;
    EXPECT_EQ(0, m_archive.FreeSpace());
    const int32_t middle = Find(records, 2, "f1")->storedLength;
    ASSERT_TRUE(m_archive.DeleteFile("f0"));
    ASSERT_TRUE(m_archive.DeleteFile("f2"));
    const int64_t before = m_archive.FreeSpace();
    // f1 lies between two free extents, so this delete has to join on both sides at once.
    ASSERT_TRUE(m_archive.DeleteFile("f1"));
    EXPECT_EQ(before + middle, m_archive.FreeSpace());
    const std::vector<RawRecord> frees = FreeRecords(Host());
    ASSERT_EQ(1u, frees.size());
    EXPECT_EQ(start, frees[0].offset);
    EXPECT_EQ(length, frees[0].storedLength);
    int dead = 0;
    for (const RawRecord& r : Records())
        dead += r.tag == 2 && r.state == 2;
    // Three deletes leave three records, but the merged range needs just one; the other two become
    // dead.
    EXPECT_EQ(2, dead);
}

TEST_F(ArchiveStoreTest, DeletingADirectoryOrAMissingPathChangesNothing)
{
    ASSERT_TRUE(StoreMember(m_archive, "d/x", Pattern(1, 10, true)));
    const Bytes before = Host();
    EXPECT_FALSE(m_archive.DeleteFile("d"));
    EXPECT_FALSE(m_archive.DeleteFile("nothing"));
    EXPECT_EQ(before, Host());
    // Both refusals are ordinary results and leave no error recorded.
    EXPECT_FALSE(FileSystemHasFailed());
}

TEST_F(ArchiveStoreTest, FullFirstBlockGrowsTheChainBehindTheData)
{
    // Long names fill the block quickly: at more than 180 bytes a record, 51200 bytes hold fewer
    // than 285, far below the loop's bound of 2000.
    const std::string stem(180, 'q');
    int stored = 0;
    int64_t next = 0;
    int64_t sizeBefore = 0;
    while (next == 0 && stored < 2000) {
        // Taken before every store, so after the loop it holds the file size just before the store
        // that added the block.
        sizeBefore = static_cast<int64_t>(Host().size());
        ASSERT_TRUE(StoreMember(m_archive, stem + std::to_string(stored), Pattern(stored, 200, false)));
        ++stored;
        const Bytes host = Host();
        // The low three bytes of the header's next field, little-endian. That covers offsets below
        // 16 MiB, plenty for the small members here.
        next = static_cast<int64_t>(host[8] | host[9] << 8 | host[10] << 16);
    }
    const Bytes host = Host();
    ASSERT_NE(0, next);
    // Appended behind the data already there; the new member's data follows the new block.
    EXPECT_EQ(sizeBefore, next);
    EXPECT_EQ(1, host[static_cast<size_t>(next)]);
    EXPECT_EQ(51200, host[static_cast<size_t>(next) + 4] | host[static_cast<size_t>(next) + 5] << 8);
    const std::vector<RawRecord> records = Records();
    EXPECT_EQ(next + 16, records.back().tagOffset);
    // The new block takes 16 + 51200 bytes from next, and the data of the member that caused it
    // comes right after.
    EXPECT_EQ(next + 16 + 51200, records.back().offset);
    m_archive.Close();
    // Reading everything back after reopening shows that the second block is found through the
    // chain and that no member was lost.
    ASSERT_TRUE(m_archive.Open(Path("s.arc"), false));
    std::map<std::string, Bytes> members;
    ASSERT_TRUE(ReadAllMembers(m_archive, members));
    EXPECT_EQ(static_cast<size_t>(stored), members.size());
}

TEST_F(ArchiveStoreTest, DeadSlotKeepsItsSizeForADirectoryRecord)
{
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(StoreMember(m_archive, name, Pattern(name[0], 1000, false)));
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(m_archive.DeleteFile(name));
    std::vector<int64_t> dead;
    for (const RawRecord& r : Records()) {
        if (r.tag == 2 && r.state == 2)
            dead.push_back(r.tagOffset);
    }
    // As the three extents merge into one, one record stays for the free range and two are left
    // dead. "d" is kept.
    ASSERT_EQ(2u, dead.size());
    // The file record takes the first dead slot, its new directory the second.
    ASSERT_TRUE(StoreMember(m_archive, "dir/f", Pattern(4, 10, true)));
    const std::vector<RawRecord> records = Records();
    const RawRecord* directory = Find(records, 1, "dir");
    ASSERT_TRUE(directory);
    EXPECT_EQ(dead[1], directory->tagOffset);
    // The reused slot keeps the 48 bytes of the file record it was, so stepping by size still
    // reaches the record behind it.
    EXPECT_EQ(48, directory->size);
    EXPECT_EQ(dead[0], Find(records, 2, "f")->tagOffset);
}

class HugeHostFile : public CKest::WinFileInterface {
public:
    // 0xFFFFFFFA is 6 bytes short of 4 GiB, so appending the test's 10 bytes would pass the limit.
    int64_t Size(CKest::IFile* file) override { return huge ? 0xFFFFFFFAll : WinFileInterface::Size(file); }
    bool huge = false;
};

TEST_F(ArchiveStoreTest, GrowthPastWhatThe32BitOffsetsReachIsRefused)
{
    m_archive.Close();
    HugeHostFile* host = new HugeHostFile;
    host->huge = true;
    // The archive takes ownership of host here; the test must not delete it.
    ArchiveFileSystem archive{std::unique_ptr<CKest::FileInterface>(host)};
    ASSERT_TRUE(archive.Open(Path("s.arc"), false));
    archive.WriteFile(nullptr, reinterpret_cast<const uint8_t*>("0123456789"), 10, 10, "x", false, 0);
    EXPECT_EQ("The archive would pass 4 GiB (Failed to write to file)", GetFileSystemError().ToString());
    archive.Close();
    // 16 + 51200 bytes is the size of an empty archive, so the refused write left nothing behind.
    EXPECT_EQ(51216u, ReadHost(Path("s.arc")).size());
}

TEST_F(ArchiveStoreTest, ExistingArchiveIsNeverRecreatedWhenItCannotBeRead)
{
    ASSERT_TRUE(StoreMember(m_archive, "keep", Pattern(1, 100, true)));
    // Closed first, because the exclusive open below fails while the archive still has the file
    // open.
    m_archive.Close();
    const Bytes before = ReadHost(Path("s.arc"));
    // Share mode 0 makes any other open of the file fail, which stands for an archive that exists
    // but cannot be read.
    HANDLE lock = CreateFileW(Utf8ToWide(Path("s.arc")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    ArchiveFileSystem other;
    EXPECT_FALSE(other.Open(Path("s.arc"), true));
    other.Close();
    // Released before the comparison, as ReadHost could not open the file otherwise.
    CloseHandle(lock);
    EXPECT_EQ(before, ReadHost(Path("s.arc")));
}

}  // namespace
