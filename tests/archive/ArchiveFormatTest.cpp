// Reading the container: the new-archive image byte for byte, record sizes, the rules a reader
// applies to hand-made host files, path lookup and the refusal of malformed structures.
#include "ArchiveImageBuilder.h"
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileList.h"

namespace {

// Checks how the engine reads and validates a container, mostly on images built by hand. OpenImage
// writes an image over t.arc and opens it without the right to create, leaving the engine open for
// lookups, reads and stores. Well-formed images test which records count as live, free or dead,
// and malformed ones must be refused with an error code. Where a test changes the archive, it
// closes the engine before reading the host file or reopening it.
class ArchiveFormatTest : public ArchiveTest {
protected:
    // Writes the image and opens it; the engine stays open for the test.
    bool OpenImage(const Bytes& image)
    {
        WriteHost(Path("t.arc"), image);
        return m_archive.Open(Path("t.arc"), false);
    }

    ArchiveFileSystem m_archive;
};

TEST_F(ArchiveFormatTest, NewArchiveIsTheExactImage)
{
    ASSERT_TRUE(m_archive.Open(Path("n.arc"), true));
    // Closed first, so that the host is compared in its final state.
    m_archive.Close();
    const Bytes host = ReadHost(Path("n.arc"));
    // A 16-byte header and a body of 51200 bytes; the header holds that size in little-endian
    // order as 0, 200, 0, 0, that is 200 * 256.
    ASSERT_EQ(51216u, host.size());
    Bytes expected(51216, 0);
    // The record size of 24 starts at the size field and leaves out the tag: four 4-byte fields
    // and 8 bytes for the name. This root record is shorter than the 36 bytes that
    // DirectoryRecordSize gives for a name of that length, so the images below pass 24 explicitly.
    const uint8_t head[] = {1, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
                            1, 0, 0, 0,                                          // tag 1
                            24, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                            '!', 'R', 'O', 'O', 'T', '!', 0, 0,                  // name, padding
                            0, 0, 0, 0};                                         // end tag
    std::copy(head, head + sizeof(head), expected.begin());
    EXPECT_EQ(expected, host);
    EXPECT_FALSE(FileSystemHasFailed());
}

TEST_F(ArchiveFormatTest, RecordSizesFollowTheRule)
{
    // The table fits a fixed part of 16 bytes for directories and 28 for files, plus the name
    // length and 2 rounded up to a multiple of 4, but at least 20. Length 18 gives 20 and a
    // 48-byte file record, 19 gives 24 and 52.
    struct Case {
        size_t nameLength;
        int32_t directory;
        int32_t file;
    } cases[] = {{0, 36, 48}, {1, 36, 48}, {15, 36, 48}, {16, 36, 48}, {17, 36, 48}, {18, 36, 48},
                 {19, 40, 52}, {20, 40, 52}, {100, 120, 132}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.directory, ArchiveFormat::DirectoryRecordSize(c.nameLength)) << c.nameLength;
        EXPECT_EQ(c.file, ArchiveFormat::FileRecordSize(c.nameLength)) << c.nameLength;
    }
}

TEST_F(ArchiveFormatTest, MissingArchiveWithoutCreateRecordsNothing)
{
    EXPECT_FALSE(m_archive.Open(Path("missing.arc"), false));
    // A missing file is an ordinary answer, not an error.
    EXPECT_FALSE(FileSystemHasFailed());
    EXPECT_TRUE(ReadHost(Path("missing.arc")).empty());
}

TEST_F(ArchiveFormatTest, ForeignBodySizeStatesAndStoredMembersAreRead)
{
    // A body of 400 bytes instead of the usual 51200; the block ends at 416, below the extents at
    // 600 and 700.
    ArchiveImageBuilder b(400);
    b.Directory(-1, 0, "!ROOT!", 24);
    b.Directory(0, 4, "a");
    b.File(4, 7, 0, 600, 5, 0, "seven.txt");     // unknown state: live; stored, not deflated
    b.File(0, 1, 0, 700, 9, 0, "gone.txt");      // a free record keeps an old name
    b.File(0, 2, 0, 0, 0, 0, "dead.txt");
    b.Place(600, Bytes{'h', 'e', 'l', 'l', 'o'});
    b.Place(700, Bytes(9, 'x'));
    ASSERT_TRUE(OpenImage(b.Image()));
    Bytes contents;
    ASSERT_TRUE(ReadMember(m_archive, "a/seven.txt", contents));
    EXPECT_EQ((Bytes{'h', 'e', 'l', 'l', 'o'}), contents);
    // An empty path component is skipped.
    EXPECT_TRUE(ReadMember(m_archive, "a//seven.txt", contents));
    EXPECT_FALSE(m_archive.FileExists("gone.txt"));
    EXPECT_FALSE(m_archive.FileExists("dead.txt"));
    // Names are compared with case.
    EXPECT_FALSE(m_archive.FileExists("A/seven.txt"));
    // FileExists also answers true for a directory.
    EXPECT_TRUE(m_archive.FileExists("a"));
    // Only the free record counts; the live and the dead one add nothing.
    EXPECT_EQ(9, m_archive.FreeSpace());
    // The next directory id follows the highest one read.
    ASSERT_TRUE(StoreMember(m_archive, "b/new.txt", Bytes{1}));
    m_archive.Close();
    bool found = false;
    // The highest id in the image is 4, so the new directory b must get 5.
    for (const RawRecord& r : ReadRawRecords(ReadHost(Path("t.arc"))))
        found |= r.tag == 1 && r.name == "b" && r.id == 5;
    EXPECT_TRUE(found);
}

TEST_F(ArchiveFormatTest, SlotsWithoutNamesAreRead)
{
    // A dead slot needs only its size and state, a free record only its extent.
    ArchiveImageBuilder b(200);
    b.Directory(-1, 0, "!ROOT!", 24);
    b.File(0, 2, 0, 0, 0, 0, "", 12);
    // The block ends at 216, where this extent starts, and it runs up to m at 246. A size of 28 is
    // just the fixed part of a file record, with no room for a name.
    b.File(0, 1, 0, 216, 30, 0, "", 28);
    b.File(0, 0, 0, 246, 3, 0, "m");
    b.Place(216, Bytes(30, 0));
    b.Place(246, Bytes{'a', 'b', 'c'});
    ASSERT_TRUE(OpenImage(b.Image())) << GetFileSystemError().ToString();
    EXPECT_EQ(30, m_archive.FreeSpace());
    Bytes contents;
    ASSERT_TRUE(ReadMember(m_archive, "m", contents));
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), contents);
    // Freeing and storing next to these short slots must leave an archive that can be opened
    // again, which the reopen below checks.
    ASSERT_TRUE(m_archive.DeleteFile("m"));
    ASSERT_TRUE(StoreMember(m_archive, "n", Pattern(1, 20, false)));
    m_archive.Close();
    ASSERT_TRUE(m_archive.Open(Path("t.arc"), false)) << GetFileSystemError().ToString();
    EXPECT_TRUE(ReadMember(m_archive, "n", contents));
    EXPECT_EQ(Pattern(1, 20, false), contents);
}

TEST_F(ArchiveFormatTest, ListingIsInByteOrderPerLevel)
{
    ASSERT_TRUE(m_archive.Open(Path("l.arc"), true));
    // Stored in another order than expected below, so the listing cannot pass by returning the
    // order of storage.
    for (const char* path : {"b.xml", "a/x.xml", "a/c/y.xml", "B.xml"})
        ASSERT_TRUE(StoreMember(m_archive, path, Bytes{1, 2}));
    ArchiveFileList list(&m_archive);
    list.Begin("*");
    std::vector<std::string> names;
    std::string name;
    while (list.Next(name))
        names.push_back(name);
    // Capital B (66) sorts before a (97), and inside a the directory c comes before x.xml:
    // directories and files are ordered together.
    EXPECT_EQ((std::vector<std::string>{"B.xml", "a/c/y.xml", "a/x.xml", "b.xml"}), names);
}

// Each image breaks one rule; opening must fail with the corrupt code and never crash.
TEST_F(ArchiveFormatTest, MalformedStructuresAreRefused)
{
    struct Case {
        const char* what;
        Bytes image;
    };
    std::vector<Case> cases;
    // Returns a fresh builder each time, so one case's damage cannot reach the next. The block
    // ends at 16 + 200 = 216, which is also the end of the host unless something is placed behind
    // it.
    auto base = [] {
        ArchiveImageBuilder b(200);
        b.Directory(-1, 0, "!ROOT!", 24);
        return b;
    };
    {
        ArchiveImageBuilder b = base();
        Bytes image = b.Image();
        // Ten bytes are fewer than the 16 of the header.
        image.resize(10);
        cases.push_back({"short header", image});
    }
    {
        Bytes image(64, 0);
        image[0] = 1;
        // The bytes FC FF FF FF at offset 4 read as a body size of -4.
        image[4] = 0xFC;
        image[5] = image[6] = image[7] = 0xFF;
        cases.push_back({"negative body size", image});
    }
    {
        Bytes image = base().Image();
        // Changes the second byte of the size, so 200 becomes 127 * 256 + 200 = 32712 in a host of
        // 216 bytes.
        image[5] = 0x7F;
        cases.push_back({"body past the end", image});
    }
    {
        ArchiveImageBuilder b = base();
        b.SetNext(0);
        Bytes image = b.Image();
        // The tag and the 24-byte root record take 28 bytes behind the header, so this overwrites
        // the end tag with 9.
        image[16 + 28] = 9;
        cases.push_back({"unknown tag", image});
    }
    {
        ArchiveImageBuilder b = base();
        // Offset 216 is the end of the host, so no header can be read there.
        b.SetNext(216);
        cases.push_back({"second block exactly at the end", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.SetNext(-16);
        cases.push_back({"negative next", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.SetNext(0);
        // The second block is complete in itself, so the loop is the only thing to refuse.
        Bytes second = ArchiveImageBuilder(32).Image();
        second[8] = 216 & 0xFF;  // the second block points back at itself
        second[9] = 0;
        b.SetNext(216);
        b.Place(216, second);
        cases.push_back({"block chain loop", b.Image()});
    }
    {
        ArchiveImageBuilder b(200);
        // The only directory has neither the id nor the name of a root.
        b.Directory(-1, 1, "notroot", 0);
        cases.push_back({"no root", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // The fixed fields alone take 28 bytes.
        b.File(0, 0, 0, 0, 4, 0, "x", 20);
        cases.push_back({"record smaller than its fields", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // A record of 48 bytes has 20 for the name, and 20 letters fill them without a closing
        // zero.
        b.File(0, 0, 0, 100, 4, 0, std::string(20, 'n'), 48);
        cases.push_back({"name without terminator", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // The record claims 400 bytes in a body of 200.
        b.File(0, 0, 0, 0, 4, 0, "x", 400);
        cases.push_back({"record past the body", b.Image()});
    }
    {
        // The root's tag and record use up the 28 bytes, leaving no place for an end tag.
        ArchiveImageBuilder b(28);
        b.Directory(-1, 0, "!ROOT!", 24);
        cases.push_back({"body without end tag", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.Directory(0, 3, "a");
        b.Directory(0, 3, "b");
        cases.push_back({"repeated directory id", b.Image()});
    }
    {
        ArchiveImageBuilder b(200);
        // The parents run from 0 to 2, from 2 to 1 and from 1 back to 0, so a walk up the tree
        // would not end.
        b.Directory(2, 0, "!ROOT!", 24);
        b.Directory(0, 1, "a");
        b.Directory(1, 2, "b");
        cases.push_back({"cyclic tree through the root", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.Directory(0, -5, "neg");
        cases.push_back({"negative directory id", b.Image()});
    }
    // One offset lies before the start, one far beyond the end, and 210 starts inside the host but
    // ends at 220, past its 216 bytes.
    for (int64_t offset : {int64_t(-1), int64_t(1) << 40, int64_t(210)}) {
        ArchiveImageBuilder b = base();
        b.File(0, 0, 1, offset, 10, 10, "x");
        cases.push_back({"live extent outside the file", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.File(0, 0, 1, 300, -3, 10, "x");
        // Bytes are placed at 300 so that the offset is valid and only the length is wrong; the
        // next cases do the same for their own fields.
        b.Place(300, Bytes(10, 0));
        cases.push_back({"negative stored length", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.File(0, 0, 1, 300, 10, -1, "x");
        b.Place(300, Bytes(10, 0));
        cases.push_back({"negative uncompressed size", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // Deflate expands by at most about 1032 to 1, so 10 stored bytes can give 10320 and the
        // recorded 10321 is impossible.
        b.File(0, 0, 1, 300, 10, 10 * 1032 + 1, "x");
        b.Place(300, Bytes(10, 0));
        cases.push_back({"more contents than deflate can give", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // The extents 300 to 310 and 305 to 315 both lie inside the host and share five bytes.
        b.File(0, 0, 1, 300, 10, 10, "x");
        b.File(0, 0, 1, 305, 10, 10, "y");
        b.Place(300, Bytes(20, 0));
        cases.push_back({"overlapping members", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        // The range 100 to 150 belongs to the block itself; handing it out as free space would
        // overwrite the directory.
        b.File(0, 1, 0, 100, 50, 0, "");
        b.Place(300, Bytes(20, 0));
        cases.push_back({"free extent over the block", b.Image()});
    }
    {
        ArchiveImageBuilder b = base();
        b.File(0, 1, 0, -8, 50, 0, "");
        b.Place(300, Bytes(20, 0));
        cases.push_back({"negative free offset", b.Image()});
    }
    for (const Case& c : cases) {
        // The recorded error outlasts a case, so it is cleared to make sure that the code checked
        // below comes from this image.
        ClearFileSystemErrorForTesting();
        m_archive.Close();
        EXPECT_FALSE(OpenImage(c.image)) << c.what;
        EXPECT_EQ(ErrFileSystemCorrupt, GetFileSystemError()) << c.what << ": " << GetFileSystemError().ToString();
        m_archive.Close();
    }
}

TEST_F(ArchiveFormatTest, MissingRootHasItsDetail)
{
    ArchiveImageBuilder b(200);
    b.Directory(-1, 1, "other");
    EXPECT_FALSE(OpenImage(b.Image()));
    // The detail comes first and the general text of the code follows in brackets.
    EXPECT_EQ("Failed to find root directory (File system is corrupt)", GetFileSystemError().ToString());
}

TEST_F(ArchiveFormatTest, FreeExtentPastTheEndIsClippedNotRefused)
{
    // What a crash between cutting the host and marking the record leaves behind.
    ArchiveImageBuilder b(200);
    b.Directory(-1, 0, "!ROOT!", 24);
    // The host ends at 266, so 50 of these 100 bytes exist; the second extent starts beyond the
    // end and is left with nothing.
    b.File(0, 1, 0, 216, 100, 0, "");
    b.File(0, 1, 0, 400, 100, 0, "");
    b.Place(216, Bytes(50, 0));
    ASSERT_TRUE(OpenImage(b.Image()));
    EXPECT_EQ(50, m_archive.FreeSpace());
    // Data appended later must not land inside what the records on disk still claim.
    ASSERT_TRUE(StoreMember(m_archive, "after", Pattern(5, 3000, false)));
    m_archive.Close();
    const Bytes host = ReadHost(Path("t.arc"));
    const std::vector<RawRecord> frees = FreeRecords(host);
    // The clipped values must be on disk as well. If the record still claimed 216 to 316, it would
    // overlap the appended member and the next open would refuse the archive.
    ASSERT_EQ(1u, frees.size());
    EXPECT_EQ(216, frees[0].offset);
    EXPECT_EQ(50, frees[0].storedLength);
    ASSERT_TRUE(m_archive.Open(Path("t.arc"), false)) << GetFileSystemError().ToString();
    Bytes contents;
    EXPECT_TRUE(ReadMember(m_archive, "after", contents));
    EXPECT_EQ(Pattern(5, 3000, false), contents);
}

TEST_F(ArchiveFormatTest, DamagedOrShortStreamIsAnErrorNotZeros)
{
    ArchiveFileSystem writer;
    ASSERT_TRUE(writer.Open(Path("s.arc"), true));
    ASSERT_TRUE(StoreMember(writer, "m", Pattern(3, 5000, true)));
    writer.Close();
    Bytes host = ReadHost(Path("s.arc"));
    std::vector<RawRecord> records = ReadRawRecords(host);
    // The root and the one member; the index below relies on this count.
    ASSERT_EQ(2u, records.size());
    const RawRecord member = records[1];

    struct Case {
        const char* what;
        Bytes image;
    };
    std::vector<Case> cases;
    {
        Bytes image = host;
        // Flips bytes inside the stored data and leaves the records intact, so that only the read
        // can notice.
        image[static_cast<size_t>(member.offset) + 5] ^= 0xFF;
        image[static_cast<size_t>(member.offset) + 6] ^= 0xFF;
        cases.push_back({"damaged stream", image});
    }
    {
        Bytes image = host;
        // Skips the 4-byte tag and three 4-byte fields to reach the recorded uncompressed size.
        const size_t at = static_cast<size_t>(member.tagOffset) + 4 + 12;
        const int32_t bigger = member.uncompressedSize + 100;
        // Writes the size lowest byte first, as the format stores its integers.
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bigger >> (8 * i));
        cases.push_back({"fewer bytes than recorded", image});
    }
    {
        Bytes image = host;
        const size_t at = static_cast<size_t>(member.tagOffset) + 4 + 12;
        // The stream now gives 100 bytes more than recorded, and a silently shortened result would
        // be wrong too.
        const int32_t smaller = member.uncompressedSize - 100;
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(smaller >> (8 * i));
        cases.push_back({"more bytes than recorded", image});
    }
    for (const Case& c : cases) {
        ClearFileSystemErrorForTesting();
        m_archive.Close();
        // Opening succeeds because it checks the structure and not the streams; the damage shows
        // when the member is read.
        ASSERT_TRUE(OpenImage(c.image)) << c.what;
        Bytes contents;
        EXPECT_FALSE(ReadMember(m_archive, "m", contents)) << c.what;
        // A bad stream is reported as a read failure, not as a corrupt file system.
        EXPECT_EQ(ErrFailedToReadFile, GetFileSystemError()) << c.what;
    }
}

}  // namespace
