// Opening the archives: which archive files the needed groups give, pruned hash stores, the
// install-state probe and OpenAsset on loose files and members.
#include "framework/assets/GameModules.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/PreferenceStore.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/assets/AssetTestSupport.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Runs the archive manager against a scratch folder and checks what it opens, creates and finds
// there. The hood and the lite flag live in a global environment, so they are set to defaults
// before and after each test. Tests obtain a manager from the scratch object, prepare files or
// members, and then call Initialise or open single archives. ArchiveFiles lists the folder through
// Win32 calls, so the expected files are compared with the disk and not with the manager's own
// account.
class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.folder.IsCreated());
        GetClientEnvironment().hood = HoodDefault;
        GetClientEnvironment().lite = false;
    }
    void TearDown() override
    {
        GetClientEnvironment().hood = HoodDefault;
        GetClientEnvironment().lite = false;
    }

    // The ".arc" files in "cache", found through the system alone.
    std::set<std::string> ArchiveFiles()
    {
        std::set<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(SystemWide(scratch.folder.File("cache/*.arc")).c_str(), &found);
        // FindFirstFileW fails when nothing matches, which leaves the set empty. On success it has
        // already filled in the first name, hence the do-while.
        if (search != INVALID_HANDLE_VALUE) {
            do {
                names.insert(SystemUtf8(found.cFileName));
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return names;
    }

    // The test framework builds a new fixture for each test, so tests do not share a scratch
    // object; rows within one test do.
    AssetScratch scratch;
};

std::set<std::string> Arcs(const std::set<std::string>& groups)
{
    std::set<std::string> names;
    for (const std::string& group : groups) {
        names.insert(group + ".arc");
    }
    return names;
}


TEST_F(OpeningTest, ArchiveFilesOfTheNeededGroups)
{
    // "added" and "removed" are changes to kDefaultNeededGroups, "present" names archive files
    // made before Initialise, and null "modules" leaves the preference unset by that row.
    struct Row {
        const char* name;
        int32_t hood;
        bool lite;
        const char* modules;
        std::vector<std::string> present;
        std::set<std::string> added;
        std::set<std::string> removed;
    };
    // The Italian hood swaps four English groups for Italian ones. One German archive on disk
    // brings in all four German groups and keeps the English ones. The stray roulette.arc stays on
    // disk but must not become an open group.
    const std::vector<Row> rows = {
        {"default", HoodDefault, false, nullptr, {}, {}, {}},
        {"lite", HoodDefault, true, nullptr, {}, {"lite"}, {}},
        {"hood 3", HoodItalian, false, nullptr, {},
         {"italian_poker", "italian_blackjack", "italian_roulette", "italian_minigame"},
         {"english_poker", "english_blackjack", "english_roulette", "english_minigame"}},
        {"german pack", HoodDefault, false, nullptr, {"german_minigame.arc"},
         {"german_poker", "german_blackjack", "german_roulette", "german_minigame"}, {}},
        {"videopoker", HoodDefault, false, "videopoker", {}, {"videopoker"}, {}},
        {"stray archive", HoodDefault, false, nullptr, {"roulette.arc"}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one folder and the same globals. Without this reset, archives made for one
        // row would turn up in the next row's listing.
        scratch.DropManager();
        ResetAssetGlobals();
        scratch.ClearCache();
        GetClientEnvironment().hood = row.hood;
        GetClientEnvironment().lite = row.lite;
        if (row.modules != nullptr) {
            ASSERT_TRUE(GetPreferences().SetString(kGameModulesKey, row.modules, true));
        }
        CKest::ArchiveAssetManager& manager = scratch.MakeManager();
        for (const std::string& file : row.present) {
            CKest::FileALArchive* archive = CKest::FileALArchive::Create("cache/" + file);
            ASSERT_NE(archive, nullptr);
            // Deleting the object leaves an archive file on disk for Initialise to find, with no
            // handle of the test's own still around.
            delete archive;
        }
        ASSERT_TRUE(manager.Initialise(true, true));
        std::set<std::string> expected = kDefaultNeededGroups;
        for (const std::string& group : row.removed) {
            expected.erase(group);
        }
        expected.insert(row.added.begin(), row.added.end());
        std::set<std::string> files = Arcs(expected);
        // A present file may already be expected: german_minigame.arc merges into the set, while
        // roulette.arc adds a name that no expected group accounts for.
        for (const std::string& file : row.present) {
            files.insert(file);
        }
        // Comparing whole sets catches extra archives as well as missing ones.
        EXPECT_EQ(ArchiveFiles(), files);
        for (const std::string& group : expected) {
            EXPECT_TRUE(manager.HasArchive(group)) << group;
            EXPECT_EQ(manager.GetArchiveInfo(group).fileName, group + ".arc");
        }
        EXPECT_FALSE(manager.HasArchive("roulette"));
    }
}

TEST_F(OpeningTest, StaleStoreEntriesArePruned)
{
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    ASSERT_TRUE(manager.Initialise(false, true));
    Hash16 digest;
    // Both entries get the same digest, because the test asks whether an entry exists and not what
    // it holds.
    for (int i = 0; i < 16; ++i) {
        digest.bytes[i] = 0x40;
    }
    ASSERT_TRUE(scratch.WriteMember("poker", "kept.dds", "k"));
    ASSERT_TRUE(scratch.WriteMember("poker", "lost.dds", "l"));
    HashCache* store = manager.GetArchiveInfo("poker").storeHashes;
    store->Set("kept.dds", digest);
    store->Set("lost.dds", digest);
    // Goes to the archive directly, not through the manager's DeleteArchiveFile, so the store is
    // left with an entry for a member that is gone.
    ASSERT_TRUE(manager.GetArchiveInfo("poker").archive->Delete("lost.dds"));
    // Opening the group again is the step that must drop "lost.dds" from the store and keep
    // "kept.dds".
    ASSERT_TRUE(manager.OpenArchive("poker.arc", "poker"));
    Hash16 read;
    // Fetched again because reopening may have replaced the store that the earlier pointer
    // referred to.
    store = manager.GetArchiveInfo("poker").storeHashes;
    EXPECT_TRUE(store->Get("kept.dds", read));
    EXPECT_FALSE(store->Get("lost.dds", read));
}

TEST_F(OpeningTest, InstallStateProbe)
{
    struct Row {
        const char* name;
        bool dataArc;
        bool openCommon;
        bool manifest;
        int32_t state;
    };
    // The rows fix the precedence: data.arc gives 2 even with common open and a manifest there;
    // without it, an open common archive gives 0 despite the manifest; a manifest alone gives 1.
    const Row rows[] = {
        {"data.arc", true, true, true, 2},
        {"common open", false, true, true, 0},
        {"only manifest", false, false, true, 1},
        {"nothing", false, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scratch.DropManager();
        scratch.ClearCache();
        CKest::ArchiveAssetManager& manager = scratch.MakeManager();
        if (row.dataArc) {
            ASSERT_TRUE(scratch.folder.WriteFile("cache/data.arc", "x"));
        }
        if (row.manifest) {
            ASSERT_TRUE(scratch.folder.WriteFile("cache/manifest.xml", "<m/>"));
        }
        if (row.openCommon) {
            // Opened singly, without Initialise, so that the other groups play no part in the
            // answer.
            ASSERT_TRUE(manager.OpenArchive("common.arc", "common"));
        }
        EXPECT_EQ(ProbeInstallState(), row.state);
    }
    // The last row wrote neither data.arc nor a manifest, so this checks that the probe also copes
    // with having no manager.
    scratch.DropManager();
    EXPECT_EQ(ProbeInstallState(), 0);
}

TEST_F(OpeningTest, OpenAssetOnLooseFilesAndMembers)
{
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    ASSERT_TRUE(manager.Initialise(false, true));
    ASSERT_TRUE(scratch.folder.WriteFile("system-hashes.cache", "loose"));
    // The same member name goes into two archives with different contents, so the text read back
    // shows which archive answered: avatar comes before poker.
    ASSERT_TRUE(scratch.WriteMember("poker", "textures/a.dds", "poker copy"));
    ASSERT_TRUE(scratch.WriteMember("avatar", "textures/a.dds", "avatar copy"));
    struct Row {
        const char* name;
        const char* contents;
    };
    // "@" and "sys:" lead to loose files; other names are matched to members regardless of case
    // and slash direction. A step to the parent folder, a drive path or nothing after the prefix
    // must give no file.
    const Row rows[] = {
        {"@system-hashes.cache", "loose"},
        {"sys:system-hashes.cache", "loose"},
        {"Textures\\A.DDS", "avatar copy"},
        {"textures/a.dds", "avatar copy"},
        {"@../system-hashes.cache", nullptr},
        {"sys:..\\x", nullptr},
        {"@C:/windows/win.ini", nullptr},
        {"@", nullptr},
        {"textures/missing.dds", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedFile file(manager.OpenAsset(row.name, false));
        if (row.contents == nullptr) {
            EXPECT_TRUE(file.IsEmpty());
            continue;
        }
        ASSERT_FALSE(file.IsEmpty());
        char buffer[64] = {};
        int32_t count = file.Read(buffer, sizeof(buffer));
        // A negative count would turn into a huge string length, so it is taken as 0.
        EXPECT_EQ(std::string(buffer, count > 0 ? count : 0), row.contents);
    }
    {
        // The inner scope ends the file object's life before the member is looked for.
        ScopedFile written(manager.OpenAsset("Textures\\New.dds", true));
        ASSERT_FALSE(written.IsEmpty());
        ASSERT_EQ(written.Get()->Write("n", 1), 1);
    }
    // A new member lands in avatar, under the lowercase name with forward slashes.
    EXPECT_TRUE(scratch.MemberExists("avatar", "textures/new.dds"));
    EXPECT_FALSE(scratch.MemberExists("poker", "textures/new.dds"));
    {
        ScopedFile written(manager.OpenAsset("TEXTURES/A.DDS", true));
        ASSERT_FALSE(written.IsEmpty());
    }
    EXPECT_TRUE(manager.AssetExists("Textures\\A.dds"));
    EXPECT_FALSE(manager.AssetExists("textures/none.dds"));
    // An unknown group gives null or false here and must not create an archive.
    EXPECT_EQ(manager.OpenArchiveFile("a", "nowhere", false), nullptr);
    EXPECT_FALSE(manager.DeleteArchiveFile("a", "nowhere"));
    EXPECT_TRUE(manager.DeleteArchiveFile("textures/new.dds", "avatar"));
    EXPECT_FALSE(scratch.MemberExists("avatar", "textures/new.dds"));
}

TEST_F(OpeningTest, EnsureCreateAndDeleteArchives)
{
    CKest::ArchiveAssetManager& manager = scratch.MakeManager();
    EXPECT_FALSE(manager.ArchiveExists("extra"));
    EXPECT_TRUE(manager.EnsureArchive("extra"));
    EXPECT_TRUE(manager.HasArchive("extra"));
    // True means that the archive was created by this call; false here goes with an archive that
    // is already open, so it does not mean failure.
    EXPECT_FALSE(manager.EnsureArchive("extra"));
    EXPECT_TRUE(manager.CreateArchive("stamped.arc", "stamped", "host/assetserver/build-7"));
    EXPECT_EQ(manager.GetArchiveInfo("stamped").version, "host/assetserver/build-7");
    EXPECT_TRUE(manager.DeleteArchive("extra"));
    EXPECT_FALSE(manager.HasArchive("extra"));
    // DeleteArchive must remove the file from disk as well as the group from the manager.
    EXPECT_FALSE(FileExists(SystemWide(scratch.folder.File("cache/extra.arc"))));
    // Closing a group that was not open counts as success, and asking for its details gives a null
    // archive.
    EXPECT_TRUE(manager.CloseArchive("never-open"));
    EXPECT_EQ(manager.GetArchiveInfo("never-open").archive, nullptr);
}

}  // namespace
