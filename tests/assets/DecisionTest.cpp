// Up-to-date decisions and hash lists against the asset-server fixture (test_decisions.py
// starts it and gives each case the server it needs). The fixture's request log shows which
// decisions asked the server. Server contents, as the driver writes them:
//   assets: good.dds, other.dds, stray.dds, sub/deep.dds, extra.cache; short15.dds, long17.dds,
//           missing404.dds and broken500.dds answer 15 bytes, 17 bytes, 404 and 500;
//   system: tool.exe, lib/helper.dll, second.exe;
//   lists:  ZOR_ASSET_FILES holds the local copies of both lists the case starts with.
#include "framework/assets/AssetHashing.h"
#include "framework/assets/HashLists.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/assets/AssetTestSupport.h"
#include "tests/assets/FixtureClient.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Fills a scratch archive and install folder with members that match, differ from or are unknown
// to the fixture server, then asks the manager about them. The request count taken around a
// question shows whether the answer came from local knowledge or from the server. With no hash
// lists loaded, a usable digest is sent to the server; once LoadHashCaches has filled the known
// set, that set answers, and the .cache files are still asked about. The later tests damage or
// change the lists to see which digests remain.
const char kGood[] = "good member bytes";
const char kStray[] = "stray bytes";
const char kDeep[] = "deep bytes";
const char kExtra[] = "extra cache bytes";
const char kTool[] = "tool bytes";
const char kHelper[] = "helper bytes";
const char kSecond[] = "second bytes";

// The name is part of the digest, so equal bytes under another name do not match. Pass the name in
// its folded form without a prefix.
Hash16 Digest(const std::string& name, const std::string& contents)
{
    return HashNamedBuffer(name, contents.data(), static_cast<uint32_t>(contents.size()));
}

// Turns states into words so that a failed comparison prints something readable.
const char* StateName(ArchiveFileState state)
{
    switch (state) {
    case ArchiveFileState::Current:
        return "current";
    case ArchiveFileState::Stale:
        return "stale";
    case ArchiveFileState::NoAnswer:
        return "no answer";
    }
    return "?";
}

class DecisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.folder.IsCreated());
        ASSERT_TRUE(ConnectToFixture());
        manager = &scratch.MakeManager();
        // The second argument turns the up-to-date checks on. The archives have to be open before
        // WriteMember can reach them.
        ASSERT_TRUE(manager->Initialise(false, true));
        ASSERT_TRUE(scratch.WriteMember("poker", "good.dds", kGood));
        ASSERT_TRUE(scratch.WriteMember("poker", "other.dds", "local bytes"));
        ASSERT_TRUE(scratch.WriteMember("poker", "sub/deep.dds", kDeep));
        ASSERT_TRUE(scratch.WriteMember("poker", "extra.cache", kExtra));
        ASSERT_TRUE(scratch.WriteMember("poker", "empty.dds", ""));
        // These hold one byte because an empty member is stale without a request, and the server's
        // odd answers would then go untested.
        for (const char* name : {"unknown.dds", "short15.dds", "long17.dds", "missing404.dds", "broken500.dds"}) {
            ASSERT_TRUE(scratch.WriteMember("poker", name, "x"));
        }
        // This lies beside the archives and not inside one, so a question about it in "poker"
        // finds no member.
        ASSERT_TRUE(scratch.folder.WriteFile("cache/stray.dds", kStray));
        ASSERT_TRUE(scratch.folder.WriteFile("tool.exe", kTool));
        // The folder has to exist before helper.dll can be written into it. second.exe is left out
        // on purpose, as the missing file.
        ASSERT_TRUE(CreateDirectoryW(scratch.folder.WideFile(L"lib").c_str(), nullptr));
        ASSERT_TRUE(scratch.folder.WriteFile("lib/helper.dll", kHelper));
        ASSERT_TRUE(scratch.folder.WriteFile("empty.exe", ""));
    }

    // The system list is a loose file in the install folder, while the asset list is a member of
    // "common". LoadHashCaches reads them from there, so this comes first.
    bool WriteLocalLists()
    {
        return scratch.folder.WriteFile("system-hashes.cache", FixtureFile("system-hashes.cache")) &&
               scratch.WriteMember("common", "assets-hashes.cache", FixtureFile("assets-hashes.cache"));
    }

    struct Row {
        const char* name;
        const char* archive;
        ArchiveFileState state;
        bool asks;
    };

    void CheckArchiveRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " in " + row.archive);
            size_t before = FixtureRequestCount();
            ArchiveFileState state = manager->GetArchiveFileState(row.name, row.archive);
            EXPECT_STREQ(StateName(state), StateName(row.state));
            EXPECT_EQ(manager->IsArchiveFileUpToDate(row.name, row.archive), row.state == ArchiveFileState::Current);
            // The count spans both calls above, so a row that does not ask proves that neither of
            // them did.
            EXPECT_EQ(FixtureRequestCount() > before, row.asks);
        }
    }

    AssetScratch scratch;
    // Points at the manager that scratch owns.
    CKest::ArchiveAssetManager* manager = nullptr;
};

TEST_F(DecisionTest, ArchiveMembersWithAnEmptySet)
{
    Hash16 zero;
    zero.Clear();
    ASSERT_TRUE(scratch.WriteMember("poker", "zeroed.dds", kGood));
    // The member's bytes match the server's, but the zero digest stored for it counts as having
    // none, so it is stale without a request.
    manager->GetArchiveInfo("poker").storeHashes->Set("zeroed.dds", zero);
    // Case, backslashes and a prefix do not matter, as "P:Good.DDS" shows. An answer of 15 or 17
    // bytes is not a digest and gives NoAnswer, as do the 404 and 500 replies. A name that leaves
    // the folder, an absent or empty member and an unknown archive are settled locally as Stale.
    CheckArchiveRows({
        {"good.dds", "poker", ArchiveFileState::Current, true},
        {"P:Good.DDS", "poker", ArchiveFileState::Current, true},
        {"SUB\\Deep.dds", "poker", ArchiveFileState::Current, true},
        {"other.dds", "poker", ArchiveFileState::Stale, true},
        {"unknown.dds", "poker", ArchiveFileState::Stale, true},
        {"short15.dds", "poker", ArchiveFileState::NoAnswer, true},
        {"long17.dds", "poker", ArchiveFileState::NoAnswer, true},
        {"missing404.dds", "poker", ArchiveFileState::NoAnswer, true},
        {"broken500.dds", "poker", ArchiveFileState::NoAnswer, true},
        {"zeroed.dds", "poker", ArchiveFileState::Stale, false},
        {"stray.dds", "poker", ArchiveFileState::Stale, false},
        {"absent.dds", "poker", ArchiveFileState::Stale, false},
        {"empty.dds", "poker", ArchiveFileState::Stale, false},
        {"good.dds", "nowhere", ArchiveFileState::Stale, false},
        {"../good.dds", "poker", ArchiveFileState::Stale, false},
    });
}

TEST_F(DecisionTest, StoreEntryWinsOverTheMember)
{
    // A stored digest is used in place of hashing the member. other.dds holds "local bytes" yet
    // becomes Current, while good.dds holds the right bytes yet becomes Stale.
    manager->GetArchiveInfo("poker").storeHashes->Set("other.dds", Digest("other.dds", "server side bytes"));
    manager->GetArchiveInfo("poker").storeHashes->Set("good.dds", Digest("good.dds", "something else"));
    CheckArchiveRows({
        {"other.dds", "poker", ArchiveFileState::Current, true},
        {"good.dds", "poker", ArchiveFileState::Stale, true},
    });
}

TEST_F(DecisionTest, ChecksDisabledAnswerCurrentAndAskNothing)
{
    // With checks off, even absent files and the unknown archive "nowhere" are reported as
    // current.
    ASSERT_TRUE(manager->Initialise(false, false));
    size_t before = FixtureRequestCount();
    for (const char* name : {"other.dds", "absent.dds", "short15.dds"}) {
        EXPECT_EQ(manager->GetArchiveFileState(name, "nowhere"), ArchiveFileState::Current) << name;
        EXPECT_TRUE(manager->IsSystemFileUpToDate(std::string("@") + name)) << name;
    }
    EXPECT_EQ(FixtureRequestCount(), before);
}

TEST_F(DecisionTest, LooseFilesWithAnEmptySet)
{
    struct SystemRow {
        const char* name;
        bool current;
        bool asks;
    };
    // The system mark is optional here, so four spellings of tool.exe reach the same file. A
    // missing file, an empty one and a path leaving the folder are not current and cause no
    // request.
    const SystemRow rows[] = {
        {"@tool.exe", true, true},        {"sys:tool.exe", true, true},     {"tool.exe", true, true},
        {"SYS:tool.exe", true, true},     {"@Lib\\Helper.DLL", true, true}, {"@second.exe", false, false},
        {"@empty.exe", false, false},     {"@../tool.exe", false, false},
    };
    for (const SystemRow& row : rows) {
        SCOPED_TRACE(row.name);
        size_t before = FixtureRequestCount();
        EXPECT_EQ(manager->IsSystemFileUpToDate(row.name), row.current);
        EXPECT_EQ(FixtureRequestCount() > before, row.asks);
    }
    // A digest once taken is kept; a missing or empty file leaves none behind.
    ASSERT_TRUE(scratch.folder.WriteFile("tool.exe", "changed on disk"));
    // Still current although the file has changed, because the digest from the first question is
    // reused.
    EXPECT_TRUE(manager->IsSystemFileUpToDate("@tool.exe"));
    ASSERT_TRUE(scratch.folder.WriteFile("second.exe", kSecond));
    ASSERT_TRUE(scratch.folder.WriteFile("empty.exe", kSecond));
    // The earlier miss was not remembered, so the new file is hashed now.
    EXPECT_TRUE(manager->IsSystemFileUpToDate("@second.exe"));
    Hash16 cached;
    EXPECT_TRUE(manager->GetSystemFileHash("empty.exe", cached));
    EXPECT_TRUE(cached == Digest("empty.exe", kSecond));
}

TEST_F(DecisionTest, ThreeThreadsAgreeWithOne)
{
    const std::vector<std::string> names = {"@tool.exe", "@lib/helper.dll", "@missing.exe", "@second.exe"};
    const std::vector<std::string> members = {"good.dds", "other.dds", "absent.dds", "sub/deep.dds"};
    // Bytes that differ from the server's make second.exe stale, where the other tests have it
    // missing or matching.
    ASSERT_TRUE(scratch.folder.WriteFile("second.exe", "not the server's"));
    // Five rounds of every question, the answers in order.
    auto ask = [&](std::vector<int>& answers) {
        for (int round = 0; round < 5; ++round) {
            for (size_t i = 0; i < names.size(); ++i) {
                answers.push_back(manager->IsSystemFileUpToDate(names[i]) ? 1 : 0);
                answers.push_back(static_cast<int>(manager->GetArchiveFileState(members[i], "poker")));
            }
        }
    };
    // Each thread fills its own vector, and the outer one is not resized while they run.
    std::vector<std::vector<int>> answers(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] { ask(answers[t]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int> single;
    ask(single);
    std::vector<int> expected;
    for (int round = 0; round < 5; ++round) {
        // The pairs follow the question order: tool.exe 1 and good.dds Current 0, helper.dll 1 and
        // other.dds Stale 1, missing.exe 0 and absent.dds 1, second.exe 0 and deep.dds 0. The
        // table relies on the numeric values of the states.
        expected.insert(expected.end(), {1, 0, 1, 1, 0, 1, 0, 0});
    }
    EXPECT_EQ(single, expected);
    for (const std::vector<int>& answer : answers) {
        EXPECT_EQ(answer, single);
    }
}

TEST_F(DecisionTest, FilledSetAnswersWithoutAskingExceptForLists)
{
    ASSERT_TRUE(WriteLocalLists());
    ASSERT_TRUE(manager->LoadHashCaches());
    Hash16 zero;
    zero.Clear();
    // A zero digest stands for no digest, so having it in the set would make files without one
    // look current.
    EXPECT_EQ(manager->GetKnownHashes().count(zero), 0u);
    EXPECT_EQ(manager->GetKnownHashes().count(Digest("good.dds", kGood)), 1u);
    EXPECT_EQ(manager->GetKnownHashes().count(Digest("tool.exe", kTool)), 1u);
    // short15.dds gave NoAnswer with an empty set, but is Stale here because the filled set
    // decides. The two .cache rows still ask the server.
    CheckArchiveRows({
        {"good.dds", "poker", ArchiveFileState::Current, false},
        {"other.dds", "poker", ArchiveFileState::Stale, false},
        {"unknown.dds", "poker", ArchiveFileState::Stale, false},
        {"short15.dds", "poker", ArchiveFileState::Stale, false},
        {"extra.cache", "poker", ArchiveFileState::Current, true},
        {"assets-hashes.cache", "common", ArchiveFileState::Current, true},
    });
    size_t before = FixtureRequestCount();
    EXPECT_TRUE(manager->IsSystemFileUpToDate("@tool.exe"));
    // The server's copy matches this file, as the empty-set test shows, but its digest is not in
    // the loaded lists and no request is made.
    EXPECT_FALSE(manager->IsSystemFileUpToDate("@lib/helper.dll"));
    EXPECT_EQ(FixtureRequestCount(), before);
    EXPECT_TRUE(manager->IsSystemFileUpToDate("@system-hashes.cache"));
    EXPECT_GT(FixtureRequestCount(), before);
}

// A loose file whose reads fail, as a byte-range lock makes them fail on Windows (Wine lets
// such reads through).
class FailingFile : public ForwardingFile {
public:
    using ForwardingFile::ForwardingFile;
    int32_t Read(void*, int32_t) override { return -1; }
    // Reporting no end of file means a reader has to stop on the failed read itself, not on Eof.
    bool Eof() override { return false; }
    bool Flush() override { return true; }
};

class FailingReads : public CKest::FileALDirect {
public:
    CKest::IFile* OpenFileForward(const std::string& path, int mode) override
    {
        CKest::IFile* file = FileALDirect::OpenFileForward(path, mode);
        // Other files pass through untouched, so only the system list fails. A null file is handed
        // back as it is.
        if (file == nullptr || path.find("system-hashes.cache") == std::string::npos) {
            return file;
        }
        // Lets the test prove that the failing file was really opened.
        ++opened;
        return new FailingFile(file);
    }
    int opened = 0;
};

// The hash-list cases: the driver serves lists that match ZOR_ASSET_FILES or not, as named.
class HashListTest : public DecisionTest {
protected:
    std::set<Hash16> ListDigests(const std::string& name)
    {
        std::string bytes = FixtureFile(name);
        std::set<Hash16> digests;
        // A cut record at the end is ignored: with 33 bytes, offsets 0 and 16 are read, and 32
        // stops because 48 is past the end.
        for (size_t offset = 0; offset + 16 <= bytes.size(); offset += 16) {
            Hash16 hash;
            memcpy(hash.bytes, bytes.data() + offset, 16);
            // Zero records are dropped, in line with what the known set keeps.
            if (!hash.IsZero()) {
                digests.insert(hash);
            }
        }
        return digests;
    }

    // The digests of both lists the driver prepared, all that a good load keeps.
    std::set<Hash16> BothListDigests()
    {
        std::set<Hash16> digests = ListDigests("system-hashes.cache");
        std::set<Hash16> assets = ListDigests("assets-hashes.cache");
        digests.insert(assets.begin(), assets.end());
        return digests;
    }
};

TEST_F(HashListTest, BothCurrent)
{
    ASSERT_TRUE(WriteLocalLists());
    // Two whole records and one extra byte, so this also covers a list with a cut end.
    EXPECT_EQ(FixtureFile("assets-hashes.cache").size(), 33u);
    EXPECT_TRUE(manager->LoadHashCaches());
    EXPECT_EQ(ListDigests("assets-hashes.cache").size(), 2u);
    EXPECT_EQ(manager->GetKnownHashes(), BothListDigests());
}

// The stale system list is fetched again: the server's copy (its whole record) is what counts.
TEST_F(HashListTest, SystemListDiffersFromTheServers)
{
    ASSERT_TRUE(WriteLocalLists());
    EXPECT_TRUE(manager->LoadHashCaches());
    EXPECT_EQ(manager->GetKnownHashes(), BothListDigests());
}

// The stale asset list is fetched into "common" again: the server's records are what count.
TEST_F(HashListTest, AssetListDiffersFromTheServers)
{
    ASSERT_TRUE(WriteLocalLists());
    EXPECT_TRUE(manager->LoadHashCaches());
    // Both lists hold the same two digests; the server's has a cut record after them.
    EXPECT_EQ(ListDigests("assets-hashes.cache").size(), 2u);
    EXPECT_EQ(manager->GetKnownHashes(), BothListDigests());
}

TEST_F(HashListTest, ServerHasNoSystemList)
{
    ASSERT_TRUE(WriteLocalLists());
    // Without a server answer for the system list the load as a whole fails, even though local
    // copies of both lists exist.
    EXPECT_FALSE(manager->LoadHashCaches());
}

TEST_F(HashListTest, OversizedAssetList)
{
    ASSERT_TRUE(WriteLocalLists());
    // One record over the limit.
    EXPECT_EQ(FixtureFile("assets-hashes.cache").size(), 16u * (kMaxHashListDigests + 1));
    EXPECT_FALSE(manager->LoadHashCaches());
    // The oversized list is refused whole rather than shortened, and the digests of the system
    // list stay.
    EXPECT_EQ(manager->GetKnownHashes(), ListDigests("system-hashes.cache"));
}

TEST_F(HashListTest, UnreadableSystemList)
{
    ASSERT_TRUE(WriteLocalLists());
    // Asked while the file can still be read, so its digest is already kept and the failure below
    // hits the loading of the list.
    ASSERT_TRUE(manager->IsSystemFileUpToDate("@system-hashes.cache"));
    CKest::FileALDirect* plain = g_fileSystem;
    FailingReads failing;
    g_fileSystem = &failing;
    // EXPECT rather than ASSERT, so the lines after it still run and g_fileSystem does not keep
    // pointing at a local object.
    EXPECT_FALSE(manager->LoadHashCaches());
    g_fileSystem = plain;
    EXPECT_GT(failing.opened, 0);
    // One unreadable list does not cost the other: the asset digests are loaded although the
    // result is false.
    EXPECT_EQ(manager->GetKnownHashes(), ListDigests("assets-hashes.cache"));
}

}  // namespace
