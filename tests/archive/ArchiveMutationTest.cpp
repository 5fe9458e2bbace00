// Mutated input: a few thousand seeded variants of valid archives (bit flips, truncations,
// spliced and extreme fields). Each must open or be refused cleanly; one that opens must read,
// take a store, a delete and both compactions, and then open again.
#include "ArchiveImageBuilder.h"
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveCodec.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileList.h"

#include <climits>
#include <random>

namespace {

// Feeds seeded mutants of two hand-built archives to ArchiveFileSystem. Seeds builds the valid
// images, Mutate damages a copy of one, and the test writes it to disk, opens it and, if that
// succeeds, reads, stores, deletes and compacts. The recorded failure is shared between archives
// and sticks, so it is cleared before each stage whose outcome is checked.
class ArchiveMutationTest : public ArchiveTest {};

Bytes Deflated(const Bytes& contents)
{
    Bytes out;
    ArchiveCodec::DeflateMember(contents.data(), contents.size(), out);
    return out;
}

std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds;
    {
        // Two small blocks, nested directories, live, free and dead records.
        const Bytes x = Deflated(Pattern(1, 300, true));
        const Bytes y = Deflated(Pattern(2, 200, false));
        // The block ends at 16 + 300 = 316, so the data from 400 on lies behind it.
        ArchiveImageBuilder first(300);
        first.Directory(-1, 0, "!ROOT!", 24);
        first.Directory(0, 1, "d");
        first.Directory(1, 2, "e");
        first.File(2, 0, 1, 400, static_cast<int32_t>(x.size()), 300, "x.xml");
        // State 1 is a free extent, here 40 bytes from 700, and the state 2 record below is dead
        // and has no data.
        first.File(0, 1, 0, 700, 40, 0, "old");
        first.File(0, 2, 0, 0, 0, 0, "");
        first.Place(400, x);
        const int64_t second = 800;
        first.SetNext(second);
        // Placed at 800, this block ends at 800 + 16 + 200 = 1016, exactly where y starts. Its own
        // next field stays 0, which ends the chain.
        ArchiveImageBuilder block(200);
        block.File(1, 0, 1, 1016, static_cast<int32_t>(y.size()), 200, "y.bin");
        block.File(0, 0, 0, 1300, 5, 0, "plain");
        first.Place(second, block.Image());
        first.Place(1016, y);
        first.Place(1300, Bytes{'h', 'e', 'l', 'l', 'o'});
        seeds.push_back(first.Image());
    }
    {
        ArchiveImageBuilder single(260);
        single.Directory(-1, 0, "!ROOT!", 24);
        const Bytes z = Deflated(Bytes());
        single.File(0, 0, 1, 300, static_cast<int32_t>(z.size()), 0, "empty");
        const Bytes w = Deflated(Pattern(3, 1000, true));
        single.File(0, 0, 1, 320, static_cast<int32_t>(w.size()), 1000, "w");
        // The empty stream must fit in the 20 bytes before 320, or w would overwrite its end.
        single.Place(300, z);
        single.Place(320, w);
        seeds.push_back(single.Image());
    }
    return seeds;
}

Bytes Mutate(const Bytes& seed, std::mt19937& rng)
{
    Bytes m = seed;
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    switch (rng() % 4) {
    case 0:
        // One to eight flips; two can hit the same bit and cancel out.
        for (size_t flips = 1 + pick(8); flips > 0; --flips)
            m[pick(m.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
    case 1:
        // pick stays below its argument, so at least one byte is lost and the result may be empty.
        m.resize(pick(m.size()));
        break;
    case 2: {
        // Copies a run as wide as a 32-bit or 64-bit field; taking width off the range keeps both
        // ends inside the image.
        const size_t width = rng() % 2 ? 4 : 8;
        const size_t from = pick(m.size() - width);
        const size_t to = pick(m.size() - width);
        std::copy(seed.begin() + from, seed.begin() + from + width, m.begin() + to);
        break;
    }
    default: {
        const int32_t extremes[] = {0, -1, INT32_MIN, INT32_MAX, static_cast<int32_t>(seed.size()),
                                    static_cast<int32_t>(seed.size()) - 1, 51200, 0x10000, 16, 8};
        const int32_t value = extremes[pick(sizeof(extremes) / sizeof(extremes[0]))];
        // Even offsets up to 1098 reach the block headers and records of both seeds.
        const size_t at = pick(std::min<size_t>(m.size(), 1100) / 2) * 2;
        for (size_t i = 0; i < 4 && at + i < m.size(); ++i)
            m[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        break;
    }
    }
    return m;
}

TEST_F(ArchiveMutationTest, MutantsOpenOrAreRefusedCleanly)
{
    const std::vector<Bytes> seeds = Seeds();
    // The unchanged seeds must open and read without a failure, otherwise a refused mutant would
    // prove nothing about its damage.
    for (const Bytes& seed : seeds) {
        WriteHost(Path("seed.arc"), seed);
        ArchiveFileSystem archive;
        ASSERT_TRUE(archive.Open(Path("seed.arc"), false)) << GetFileSystemError().ToString();
        std::map<std::string, Bytes> members;
        ASSERT_TRUE(ReadAllMembers(archive, members));
        ASSERT_FALSE(FileSystemHasFailed());
    }
    int opened = 0;
    int refused = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Seeding with the index makes the mutant number in a failure message enough to build the
        // same mutant again.
        std::mt19937 rng(i);
        const Bytes mutant = Mutate(seeds[i % seeds.size()], rng);
        WriteHost(Path("m.arc"), mutant);
        ClearFileSystemErrorForTesting();
        ArchiveFileSystem archive;
        if (!archive.Open(Path("m.arc"), false)) {
            ++refused;
            continue;
        }
        ++opened;
        ArchiveFileList list(&archive);
        list.Begin("*");
        std::string path;
        std::string first;
        while (list.Next(path)) {
            if (first.empty())
                first = path;
            Bytes contents;
            // A failure left by the member before would make this read refuse as well.
            ClearFileSystemErrorForTesting();
            if (ReadMember(archive, path, contents))
                EXPECT_FALSE(FileSystemHasFailed());
            else
                EXPECT_TRUE(FileSystemHasFailed()) << "mutant " << i << ": a refused read must say why";
        }
        // Read failures must neither block the store nor count against clean below.
        ClearFileSystemErrorForTesting();
        // The results of these steps are ignored, since a damaged archive may refuse them; only
        // the recorded failure counts.
        StoreMember(archive, "zz/new", Pattern(i, 700, false));
        if (!first.empty())
            archive.DeleteFile(first);
        archive.Compact(true);
        archive.Compact(false);
        const bool clean = !FileSystemHasFailed();
        const std::string error = GetFileSystemError().ToString();
        archive.Close();
        // After a failure no reopening is demanded, and the record would refuse it anyway.
        if (clean) {
            ArchiveFileSystem again;
            EXPECT_TRUE(again.Open(Path("m.arc"), false))
                << "mutant " << i << " took writes but did not open again: " << GetFileSystemError().ToString();
        }
    }
    // Both counts must be above 0, or the mutants would have tested only one of the two outcomes.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
