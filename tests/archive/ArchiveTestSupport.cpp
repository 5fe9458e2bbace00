// The archive tests' shared fixture and helpers.
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"
#include "framework/fileal/ArchiveFileList.h"
#include "framework/fileal/FileALDirect.h"

#include <cstring>

namespace {

// Lets a test look at one archive from two sides: through the engine's handles, and as host bytes
// decoded by hand. The host helpers go through g_fileSystem, so the fixture's SetUp, which creates
// it when absent, has to run first. The member helpers work on an engine that is already open,
// while the raw reader walks a byte vector without the engine and so can check what it wrote. The
// recorded file system error is shared state that StoreMember reads, which is why the fixture
// clears it around a test.
int32_t Int32At(const Bytes& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

int64_t Int64At(const Bytes& b, size_t at)
{
    // The low half passes through uint32_t so its sign bit does not spread upwards: FF FF FF FF 00
    // 00 00 00 gives 4294967295, not -1.
    return static_cast<int64_t>(static_cast<uint32_t>(Int32At(b, at))) |
           static_cast<int64_t>(Int32At(b, at + 4)) << 32;
}

}  // namespace

void ArchiveTest::SetUp()
{
    if (!g_fileSystem)
        CreateFileALDirect();
    ClearFileSystemErrorForTesting();
    ASSERT_TRUE(m_folder.IsCreated());
}

ArchiveTest::~ArchiveTest()
{
    ClearFileSystemErrorForTesting();
}

std::string ArchiveTest::Path(const std::string& name) const
{
    return m_folder.File(name);
}

Bytes ReadHost(const std::string& path)
{
    Bytes bytes;
    ScopedFile file(g_fileSystem->OpenRead(path));
    if (file.IsEmpty())
        return bytes;
    bytes.resize(static_cast<size_t>(file.Get()->Size()));
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

Bytes ReadOpenHost(ArchiveFileSystem& archive, const std::string& path)
{
    archive.Close();
    const Bytes host = ReadHost(path);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(archive.Open(path, false));
    return host;
}

void WriteHost(const std::string& path, const Bytes& bytes)
{
    ScopedFile file(g_fileSystem->OpenWrite(path));
    ASSERT_FALSE(file.IsEmpty()) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), file.Get()->Write(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
}

void CopyHost(const std::string& from, const std::string& to)
{
    WriteHost(to, ReadHost(from));
}

Bytes Pattern(uint32_t seed, size_t length, bool compressible)
{
    Bytes bytes(length);
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the output comes from the high bits, which
        // vary better than the low ones. Seed 0 starts at 12345, steps to 87628868 and yields 'a'
        // when compressible, otherwise 5.
        state = state * 1664525u + 1013904223u;
        bytes[i] = compressible ? static_cast<uint8_t>('a' + (state >> 28) % 4) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

bool StoreMember(ArchiveFileSystem& archive, const std::string& path, const Bytes& contents)
{
    ArchiveFileHandle* handle = archive.OpenFile(path, 1);
    if (!handle)
        return false;
    handle->Write(contents.data(), static_cast<int32_t>(contents.size()));
    // The handle goes before the error is read, so a failure recorded while it closes counts too.
    delete handle;
    return !FileSystemHasFailed();
}

bool ReadMember(ArchiveFileSystem& archive, const std::string& path, Bytes& contents)
{
    std::unique_ptr<ArchiveFileHandle> handle(archive.OpenFile(path, 0));
    if (!handle)
        return false;
    contents.resize(static_cast<size_t>(handle->Size()));
    if (!contents.empty() && handle->Read(contents.data(), handle->Size()) != handle->Size())
        return false;
    return true;
}

bool ReadAllMembers(ArchiveFileSystem& archive, std::map<std::string, Bytes>& members)
{
    ArchiveFileList list(&archive);
    list.Begin("*");
    std::string path;
    while (list.Next(path)) {
        // The map entry exists before the read, so a member that fails leaves its entry behind.
        // Entries already in the map are kept.
        if (!ReadMember(archive, path, members[path]))
            return false;
    }
    return true;
}

std::unique_ptr<ArchiveFileSystem> MakeLimitedEngine(int64_t limit, int64_t* counter)
{
    *counter = 0;
    // The limit is captured by value because the gate outlives this call. With limit 3, numbers 1
    // to 3 pass and 4 is refused.
    CKest::WriteCountingFileInterface::Gate gate = [limit](int64_t number) { return limit < 0 || number <= limit; };
    std::unique_ptr<CKest::FileInterface> host(new CKest::WriteCountingFileInterface(
        std::unique_ptr<CKest::FileInterface>(new CKest::WinFileInterface), gate, counter));
    return std::unique_ptr<ArchiveFileSystem>(new ArchiveFileSystem(std::move(host)));
}

std::vector<RawRecord> ReadRawRecords(const Bytes& host)
{
    std::vector<RawRecord> records;
    int64_t block = 0;
    int guard = 0;
    // The guard ends the walk after 10000 blocks, even if the chain loops back on itself.
    while (block + 16 <= static_cast<int64_t>(host.size()) && guard++ < 10000) {
        const int32_t bodySize = Int32At(host, static_cast<size_t>(block + 4));
        const int64_t next = Int64At(host, static_cast<size_t>(block + 8));
        size_t at = static_cast<size_t>(block + 16);
        const size_t end = at + static_cast<size_t>(bodySize);
        while (at + 4 <= end) {
            RawRecord r;
            r.tagOffset = static_cast<int64_t>(at);
            r.tag = Int32At(host, at);
            if (r.tag == 0)
                break;
            const size_t rec = at + 4;
            r.size = static_cast<int16_t>(host[rec] | host[rec + 1] << 8);
            r.parent = Int32At(host, rec + 4);
            // A tag 1 record has a 16-byte fixed part and the others 28, so the name starts at a
            // different place. Fields a kind lacks keep their zero defaults.
            const size_t nameAt = rec + (r.tag == 1 ? 16 : 28);
            if (r.tag == 1) {
                r.id = Int32At(host, rec + 8);
            } else {
                r.state = host[rec + 8];
                r.flags = host[rec + 9];
                r.level = static_cast<int16_t>(host[rec + 10] | host[rec + 11] << 8);
                r.uncompressedSize = Int32At(host, rec + 12);
                r.offset = Int64At(host, rec + 16);
                r.storedLength = Int32At(host, rec + 24);
            }
            r.name = reinterpret_cast<const char*>(&host[nameAt]);
            records.push_back(r);
            // The size counts from after the tag: a tag at 16 with size 40 puts the next tag at 20
            // + 40 = 60.
            at = rec + static_cast<size_t>(r.size);
        }
        if (next == 0)
            break;
        block = next;
    }
    return records;
}

std::vector<RawRecord> FreeRecords(const Bytes& host)
{
    std::vector<RawRecord> frees;
    for (const RawRecord& r : ReadRawRecords(host)) {
        if (r.tag == 2 && r.state == 1)
            frees.push_back(r);
    }
    return frees;
}
