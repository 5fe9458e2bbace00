// Simulated crashes: for every store, rewrite, delete and compaction below, the host file stops
// taking writes after write k, for every k of the operation; the archive must then open, hold
// every member either as before or as after the operation (never torn), and stay usable.
#include "ArchiveTestSupport.h"

#include "framework/fileal/ArchiveErrors.h"

#include <functional>

namespace {

// Replays each scenario's operation with a growing limit on the writes that reach the host, and
// checks what a later open finds. A scenario's setup builds base.arc once; one unlimited run on a
// copy counts the writes and gives the state after the operation, then each limit k gets a new
// copy of its own. Open turns a host file into a map of members, so the states before, after and
// found can be compared directly. An operation must issue the same writes in each run, or the
// count would not cover its crash points.
typedef std::function<void(ArchiveFileSystem&)> Step;
typedef std::map<std::string, Bytes> Members;

// The setup runs on a new archive. The operation runs many times, each time on another copy of the
// result, so it must not keep state between calls.
struct Scenario {
    const char* name;
    Step setup;
    Step operation;
};

// An ASSERT leaves only this helper, not the calling test. It also applies in the crashing runs,
// so a store has to report success even when its writes no longer reach the host.
void Store(ArchiveFileSystem& a, const std::string& path, uint32_t seed, size_t length, bool text = false)
{
    ASSERT_TRUE(StoreMember(a, path, Pattern(seed, length, text))) << path;
}

void Delete(ArchiveFileSystem& a, const std::string& path)
{
    ASSERT_TRUE(a.DeleteFile(path)) << path;
}

// Long names make the directory records large, so the block fills up with little member data.
const std::string kLongStem(180, 'q');

void FillFirstBlock(ArchiveFileSystem& a)
{
    for (int i = 0; i < 233; ++i)
        Store(a, kLongStem + std::to_string(i), static_cast<uint32_t>(i), 40);
}

std::vector<Scenario> Scenarios()
{
    return {
        {"store new at the end", [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "b", 2, 2000); },
         [](ArchiveFileSystem& a) { Store(a, "c", 3, 4000); }},
        {"store new under new directories", [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); },
         [](ArchiveFileSystem& a) { Store(a, "x/y/z.bin", 3, 4000); }},
        {"store new into a longer free extent",
         [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "b", 2, 6000); Store(a, "c", 3, 100); Delete(a, "b"); },
         [](ArchiveFileSystem& a) { Store(a, "d", 4, 2000); }},
        {"store new into an exact extent whose slot is too small",
         [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "b", 2, 2000); Store(a, "c", 3, 100); Delete(a, "b"); },
         [](ArchiveFileSystem& a) { Store(a, std::string(40, 'n'), 2, 2000); }},
        {"rewrite with the same length",
         [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "m", 2, 2000); Store(a, "z", 3, 100); },
         [](ArchiveFileSystem& a) { Store(a, "m", 9, 2000); }},
        {"rewrite longer over merged free space",
         [](ArchiveFileSystem& a) {
             // The freed f lies directly behind m, which can then grow into it, while z keeps that
             // space from being the end of the host.
             Store(a, "a", 1, 3000); Store(a, "m", 2, 2000); Store(a, "f", 3, 5000); Store(a, "z", 4, 100);
             Delete(a, "f");
         },
         [](ArchiveFileSystem& a) { Store(a, "m", 9, 4000); }},
        {"rewrite shorter", [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "m", 2, 6000); },
         [](ArchiveFileSystem& a) { Store(a, "m", 9, 1000, true); }},
        {"delete between two free extents",
         [](ArchiveFileSystem& a) {
             for (int i = 0; i < 5; ++i)
                 Store(a, "f" + std::to_string(i), static_cast<uint32_t>(i), 1500);
             // With f1 and f3 gone, f2 has free space on both sides, and deleting it has to join
             // three extents.
             Delete(a, "f1");
             Delete(a, "f3");
         },
         [](ArchiveFileSystem& a) { Delete(a, "f2"); }},
        {"delete the last member", [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "b", 2, 2000); },
         [](ArchiveFileSystem& a) { Delete(a, "b"); }},
        {"store that opens a second block", FillFirstBlock,
         [](ArchiveFileSystem& a) { Store(a, kLongStem + "last", 7, 500); }},
        {"quick compaction with moves, a remainder and a cut",
         [](ArchiveFileSystem& a) {
             // Together c, d and e hold 6000 bytes, less than the 9000 freed with b, which leaves
             // room for several moves and a remainder.
             Store(a, "a", 1, 3000); Store(a, "b", 2, 9000); Store(a, "c", 3, 2000); Store(a, "d", 4, 3000);
             Store(a, "e", 5, 1000); Delete(a, "b");
         },
         [](ArchiveFileSystem& a) { a.Compact(true); }},
        {"quick compaction with an exact fit",
         [](ArchiveFileSystem& a) { Store(a, "a", 1, 3000); Store(a, "b", 2, 2000); Store(a, "c", 3, 2000); Delete(a, "b"); },
         [](ArchiveFileSystem& a) { a.Compact(true); }},
        {"quick compaction with several moves, merges and reused dead slots",
         [](ArchiveFileSystem& a) {
             // The lengths repeat as 700, 1400, 2100, so the holes and the members that may fill
             // them differ in size.
             for (int i = 0; i < 10; ++i)
                 Store(a, "m" + std::to_string(i), static_cast<uint32_t>(i), 700 * (i % 3 + 1));
             // m1 and m2 are neighbours and give one merged hole; m4 and m6 leave separate ones.
             for (const char* gone : {"m1", "m2", "m4", "m6"})
                 Delete(a, gone);
         },
         [](ArchiveFileSystem& a) { a.Compact(true); }},
        {"full compaction moving a block",
         [](ArchiveFileSystem& a) {
             // The hole is stored first and deleted last, so the gap lies below all the data that
             // follows it.
             Store(a, "hole", 99, 60000);
             FillFirstBlock(a);
             Store(a, kLongStem + "last", 7, 500);
             Delete(a, "hole");
         },
         [](ArchiveFileSystem& a) { a.Compact(false); }},
    };
}

class ArchiveCrashTest : public ArchiveTest {
protected:
    // Reads the archive through a fresh engine, which is closed again on return so that the host
    // can be copied or reopened. Any recorded error fails the check, so the caller must clear
    // expected errors first.
    Members Open(const std::string& path)
    {
        ArchiveFileSystem archive;
        Members members;
        EXPECT_TRUE(archive.Open(path, false)) << path << ": " << GetFileSystemError().ToString();
        EXPECT_TRUE(ReadAllMembers(archive, members)) << path;
        EXPECT_FALSE(FileSystemHasFailed()) << path << ": " << GetFileSystemError().ToString();
        return members;
    }
};

TEST_F(ArchiveCrashTest, EveryWriteOfEveryOperation)
{
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        {
            // The scope closes the engine before base.arc is read and copied.
            ArchiveFileSystem base;
            ASSERT_TRUE(base.Open(Path("base.arc"), true));
            s.setup(base);
        }
        ASSERT_FALSE(FileSystemHasFailed());
        const Members before = Open(Path("base.arc"));

        int64_t writes = 0;
        CopyHost(Path("base.arc"), Path("count.arc"));
        {
            // A limit of -1 lets all writes through, so this run only counts them. The total is
            // read once the engine is gone and thus takes in writes made while closing.
            std::unique_ptr<ArchiveFileSystem> counting = MakeLimitedEngine(-1, &writes);
            ASSERT_TRUE(counting->Open(Path("count.arc"), false));
            s.operation(*counting);
        }
        ASSERT_FALSE(FileSystemHasFailed()) << GetFileSystemError().ToString();
        const Members after = Open(Path("count.arc"));
        // With no writes the loop below would run zero times and the scenario would pass untested.
        ASSERT_GT(writes, 0);

        // k is the number of writes that still reach the host: with 5 writes it runs from 0, where
        // nothing arrives, to 4, where just the last is lost. A limit of 5 would repeat the
        // counting run.
        for (int64_t k = 0; k < writes; ++k) {
            SCOPED_TRACE("crash after write " + std::to_string(k));
            CopyHost(Path("base.arc"), Path("crash.arc"));
            {
                int64_t counter = 0;
                std::unique_ptr<ArchiveFileSystem> crashing = MakeLimitedEngine(k, &counter);
                ASSERT_TRUE(crashing->Open(Path("crash.arc"), false));
                s.operation(*crashing);
            }
            // An error from the simulated crash is of no interest, but would fail the check in
            // Open.
            ClearFileSystemErrorForTesting();
            const Members found = Open(Path("crash.arc"));
            // Catches members that belong to neither state, such as a half-written name.
            for (const auto& m : found)
                EXPECT_TRUE(before.count(m.first) || after.count(m.first)) << "unexpected member " << m.first;
            std::map<std::string, int> seen;
            for (const Members* side : {&before, &after}) {
                for (const auto& m : *side) {
                    auto got = found.find(m.first);
                    // A member may be missing only if one of the two states lacks it; if present,
                    // it must equal one of them in full. A rewritten member exists in both, so it
                    // may be old or new but not absent, while a deleted one may be gone or
                    // unchanged.
                    const bool matches = (got == found.end() && (!before.count(m.first) || !after.count(m.first))) ||
                                         (got != found.end() && ((before.count(m.first) && before.at(m.first) == got->second) ||
                                                                 (after.count(m.first) && after.at(m.first) == got->second)));
                    EXPECT_TRUE(matches) << "member " << m.first << " is torn or lost";
                }
            }
            // The archive stays usable: a store at the end, a small one, a compaction, a reopen.
            Members expected = found;
            {
                ArchiveFileSystem later;
                ASSERT_TRUE(later.Open(Path("crash.arc"), false));
                // Whatever state the crash left is the starting point, and the two new members are
                // added to it. They differ in size, so they can land in different places.
                expected["later/big"] = Pattern(501, 30000, false);
                expected["later/small"] = Pattern(502, 2500, false);
                ASSERT_TRUE(StoreMember(later, "later/big", expected["later/big"]));
                ASSERT_TRUE(StoreMember(later, "later/small", expected["later/small"]));
            }
            EXPECT_EQ(expected, Open(Path("crash.arc")));
            {
                ArchiveFileSystem later;
                ASSERT_TRUE(later.Open(Path("crash.arc"), false));
                // The result is ignored, as there may be nothing to gain after some crashes; what
                // counts is that no error appears and the members stay the same.
                later.Compact(true);
                ASSERT_FALSE(FileSystemHasFailed()) << GetFileSystemError().ToString();
            }
            EXPECT_EQ(expected, Open(Path("crash.arc")));
            // Stops at the first bad crash point, since the later ones would mostly repeat the
            // same failure.
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
