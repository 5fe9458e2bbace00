// Positions, sizes, lengths past 4 GiB, modification times of open plain files, and the
// ScopedFile owner.
#include "FolderFixture.h"

#include "framework/fileal/FileALDirect.h"

#include <winioctl.h>

#include <string>

namespace {

using CKest::FileALDirect;
using CKest::IFile;

// Opens files through fs and compares what the IFile objects answer with fixed expectations and,
// where 32 bits cannot tell enough, with Win32 calls on the same handle or path. The tests mostly
// write their starting bytes raw, open the file through the layer, exercise it and close it before
// looking at the path again, since a read-write open shares nothing. Objects built on
// INVALID_HANDLE_VALUE show how the layer answers when there is no usable handle.
class FileALDirectFileTest : public FolderFixture {
protected:
    FileALDirect fs;
};

// Moving by zero from the current position makes the system report the full 64-bit position
// without changing it, so this can be called between steps of a test.
int64_t RawPosition(HANDLE handle)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    position.QuadPart = -1;
    SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    return position.QuadPart;
}

int64_t RawSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. A
    // length of 4 GiB + 16 arrives as high 1 and low 16.
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(FileALDirectFileTest, SeekAnswersItsOffsetAndMovesAsItsOriginSays)
{
    // Seek returns the offset it was given, not the new position: from 5, an offset of -2 with
    // origin 1 returns -2 and leaves Tell at 3. Origin 9 is none of the three known ones and
    // counts from the start, so 4 and 7 give 7, not 11. Position 12 in the ten-byte file is
    // accepted and reports Eof.
    struct SeekCase {
        int32_t from;  // position before the seek
        int32_t offset;
        int32_t origin;
        int32_t position;  // Tell afterwards
        bool eof;
    };
    // A ten-byte file.
    const SeekCase cases[] = {
        {3, 0, 2, 10, true},  {0, 4, 0, 4, false},  {6, 0, 0, 0, false},
        {2, 3, 1, 5, false},  {5, -2, 1, 3, false}, {0, -4, 2, 6, false},
        {0, 12, 0, 12, true}, {4, 7, 9, 7, false},  {9, 0, 1, 9, false},
    };
    WriteRaw(WidePath(L"ten"), "0123456789");
    IFile* file = fs.OpenRead(Path("ten"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 10);
    for (const SeekCase& test : cases) {
        file->Seek(test.from, 0);
        EXPECT_EQ(file->Seek(test.offset, test.origin), test.offset)
            << test.offset << " from origin " << test.origin;
        EXPECT_EQ(file->Tell(), test.position) << test.offset << " from origin " << test.origin;
        EXPECT_EQ(file->Eof(), test.eof) << test.offset << " from origin " << test.origin;
    }
    file->Seek(7, 0);
    char buffer[8] = {};
    // Only bytes 7, 8 and 9 remain, so a read of eight is cut to three and the next one answers 0.
    EXPECT_EQ(file->Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file->Read(buffer, 8), 0);
    EXPECT_TRUE(file->Eof());
    file->Close();
}

TEST_F(FileALDirectFileTest, AppendAfterSeekToTheEnd)
{
    WriteRaw(WidePath(L"log"), "first\n");
    IFile* file = fs.OpenReadWrite(Path("log"));
    ASSERT_NE(file, nullptr);
    // The answer is the offset 0 although the position is now 6. Without this seek the write would
    // start at 0 and overwrite "first".
    EXPECT_EQ(file->Seek(0, 2), 0);
    EXPECT_EQ(file->Write("second\n", 7), 7);
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(file->Size(), 13);
    file->Close();
    EXPECT_EQ(ReadRaw(WidePath(L"log")), "first\nsecond\n");
}

TEST_F(FileALDirectFileTest, SetLengthTakesSixtyFourBitLengths)
{
    IFile* file = fs.OpenReadWrite(Path("big"));
    ASSERT_NE(file, nullptr);
    HANDLE handle = static_cast<CKest::FileALDirectFile*>(file)->GetHandle();
    // Sparse where the file system allows it, so no disk space is taken.
    DWORD returned = 0;
    // The result is ignored because the checks hold either way. On a file that is not sparse, the
    // write near 4 GiB below may make the file system fill everything before it with zeros.
    DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);

    // Size keeps only the low 32 bits, read as signed: 4 GiB + 7 gives 7 and 4 GiB - 1 gives -1.
    // The true length therefore comes from GetFileSizeEx. The last two cases shrink the file
    // again.
    struct LengthCase {
        int64_t length;
        int32_t size;  // the low 32 bits that Size answers
    };
    const LengthCase cases[] = {
        {(int64_t(1) << 32) + 7, 7},
        {(int64_t(1) << 32) - 1, -1},
        {(int64_t(1) << 31) + 3, int32_t(0x80000003u)},
        {5, 5},
        {0, 0},
    };
    for (const LengthCase& test : cases) {
        ASSERT_TRUE(fs.SetLength(file, test.length)) << test.length;
        LARGE_INTEGER size;
        ASSERT_TRUE(GetFileSizeEx(handle, &size));
        EXPECT_EQ(size.QuadPart, test.length);
        EXPECT_EQ(file->Size(), test.size) << test.length;
    }

    // Offsets from the start are unsigned, so the last bytes below 4 GiB can be written.
    ASSERT_TRUE(fs.SetLength(file, (int64_t(1) << 32) + 16));
    // As a signed 32-bit value this is -16. Seek from the start has to take it as 4294967280,
    // while its answer and Tell give back the same -16.
    const int32_t nearTop = int32_t(0xFFFFFFF0u);
    EXPECT_EQ(file->Seek(nearTop, 0), nearTop);
    EXPECT_EQ(RawPosition(handle), int64_t(0xFFFFFFF0u));
    EXPECT_EQ(file->Tell(), nearTop);
    EXPECT_EQ(file->Write("top", 3), 3);
    EXPECT_EQ(RawPosition(handle), int64_t(0xFFFFFFF3u));
    file->Close();
    EXPECT_EQ(RawSize(WidePath(L"big")), (int64_t(1) << 32) + 16);

    HANDLE raw = CreateFileW(WidePath(L"big").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    // The unsigned literal widens to a positive offset; a signed -16 would point before the start
    // of the file.
    at.QuadPart = 0xFFFFFFF0u;
    ASSERT_TRUE(SetFilePointerEx(raw, at, nullptr, FILE_BEGIN));
    char buffer[4] = {};
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(raw, buffer, 4, &done, nullptr));
    // The file goes on past the three written bytes, so the fourth byte read is a zero. The
    // explicit length 4 keeps that zero in the expected string.
    EXPECT_EQ(std::string(buffer, done), std::string("top\0", 4));
    CloseHandle(raw);
}

TEST_F(FileALDirectFileTest, SetLengthRefusesFilesItDidNotOpen)
{
    EXPECT_FALSE(fs.SetLength(nullptr, 10));
    // This object is not null but has no usable handle, so SetLength must look beyond the pointer.
    IFile* invalid = new CKest::FileALDirectFile(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs.SetLength(invalid, 10));
    invalid->Close();
}

TEST_F(FileALDirectFileTest, ModificationTimeIsTheLastWriteTimeOrNotValid)
{
    WriteRaw(WidePath(L"stamped"), "x");
    HANDLE raw = CreateFileW(WidePath(L"stamped").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    // 2011-06-15 12:34:56 UTC
    SYSTEMTIME chosen = {2011, 6, 3, 15, 12, 34, 56, 0};
    FILETIME written;
    ASSERT_TRUE(SystemTimeToFileTime(&chosen, &written));
    ASSERT_TRUE(SetFileTime(raw, nullptr, nullptr, &written));
    CloseHandle(raw);

    IFile* file = fs.OpenRead(Path("stamped"));
    ASSERT_NE(file, nullptr);
    DateTime time = file->GetModificationTime();
    file->Close();
    ASSERT_TRUE(time.IsValid());
    // The expected fields are the UTC ones set above, so converting to local time would fail this
    // on a machine in another zone.
    EXPECT_EQ(time.Time().wYear, 2011);
    EXPECT_EQ(time.Time().wMonth, 6);
    EXPECT_EQ(time.Time().wDay, 15);
    EXPECT_EQ(time.Time().wHour, 12);
    EXPECT_EQ(time.Time().wMinute, 34);
    EXPECT_EQ(time.Time().wSecond, 56);

    IFile* unreadable = new CKest::FileALDirectFile(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(unreadable->GetModificationTime().IsValid());
    // Without a usable handle, size and byte counts are 0 rather than a negative error value.
    EXPECT_EQ(unreadable->Size(), 0);
    char byte = 0;
    EXPECT_EQ(unreadable->Read(&byte, 1), 0);
    EXPECT_EQ(unreadable->Write(&byte, 1), 0);
    unreadable->Close();
}

TEST_F(FileALDirectFileTest, ScopedFileOwnsOneFileAndIsSafeWhenEmpty)
{
    ScopedFile empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof());
    char buffer[8] = {};
    EXPECT_EQ(empty.Read(buffer, 8), 0);
    EXPECT_FALSE(empty.Close());
    EXPECT_FALSE(empty.Attach(nullptr));
    EXPECT_TRUE(empty.IsEmpty());

    WriteRaw(WidePath(L"held"), "abc");
    // A mode-1 open shares nothing, so a second open tells whether the first is still held.
    auto heldElsewhere = [&]() {
        IFile* probe = fs.OpenReadWrite(Path("held"));
        if (probe == nullptr) {
            return true;
        }
        // The probe must let go at once, or it would itself hold the file and spoil the next
        // check.
        probe->Close();
        return false;
    };
    {
        ScopedFile scoped;
        EXPECT_TRUE(scoped.Attach(fs.OpenReadWrite(Path("held"))));
        EXPECT_FALSE(scoped.IsEmpty());
        EXPECT_TRUE(heldElsewhere());
        EXPECT_FALSE(scoped.Eof());
        EXPECT_EQ(scoped.Read(buffer, 8), 3);
        EXPECT_TRUE(scoped.Eof());
        // Attaching null still closes the file held before, as the probe below confirms; false
        // only says that nothing is held now.
        EXPECT_FALSE(scoped.Attach(nullptr));
        EXPECT_TRUE(scoped.IsEmpty());
        EXPECT_FALSE(heldElsewhere());

        EXPECT_TRUE(scoped.Attach(fs.OpenReadWrite(Path("held"))));
        EXPECT_TRUE(scoped.Close());
        EXPECT_FALSE(scoped.Close());
        EXPECT_FALSE(heldElsewhere());

        EXPECT_TRUE(scoped.Attach(fs.OpenReadWrite(Path("held"))));
        // The file is left open on purpose: the end of this block destroys scoped, and the probe
        // after it checks that the destructor closed the file.
        EXPECT_TRUE(heldElsewhere());
    }
    EXPECT_FALSE(heldElsewhere());
}

}  // namespace
