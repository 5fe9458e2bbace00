// Preference store: keys and paths, type tags, process-only values, the single load, failed
// sets reported, and saves that replace "preferences.xml" only when complete.
#include "framework/core/PreferenceStore.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"
#include "tests/xml/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Saves begin with this line even when the loaded file had none, so expected outputs include it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Gives the exact bytes a save writes for this one setting, with tabs and line ends. Some tests
// also use it as a file to load.
std::string ModulesFile(const std::string& modules) {
    return kDeclaration + "<options>\n\t<games>\n\t\t<modules type=\"string\">" + modules +
           "</modules>\n\t</games>\n</options>\n";
}

// Runs each test in a scratch folder as the working directory, with a fresh process-wide
// store that has not been loaded yet.
class PreferenceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder.reset(new ScratchFolder);
        // The store uses the relative name "preferences.xml", so the working directory decides
        // which file it reads and writes.
        inFolder.reset(new CurrentDirectoryScope(folder->Path()));
        ASSERT_TRUE(inFolder->Entered());
        CreateFileALDirect();
        g_preferences.Reset();
        // With the flag cleared, the next GetPreferences call loads from this test's folder
        // instead of keeping an earlier test's state.
        g_preferencesLoaded = false;
    }
    void TearDown() override {
        // The working directory must be left before the folder is deleted, because Windows does
        // not remove a directory that is a process's current one.
        inFolder.reset();
        folder.reset();
    }
    std::string PreferencesPath() const { return folder->File("preferences.xml"); }
    std::string ReadPreferences() const {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(PreferencesPath(), bytes));
        return bytes;
    }

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<CurrentDirectoryScope> inFolder;
};

TEST_F(PreferenceFiles, FirstChangeCreatesTheFile) {
    // With no file yet, the caller's default comes back, and the store can still be changed and
    // saved.
    EXPECT_EQ(GetPreferences().GetString("games/modules", ""), "");
    EXPECT_TRUE(GetPreferences().SetString("games/modules", "poker,slots", false));
    EXPECT_TRUE(SavePreferences());
    EXPECT_EQ(ReadPreferences(), ModulesFile("poker,slots"));
    EXPECT_FALSE(PathExists(folder->File("preferences.xml.tmp")));
}

TEST_F(PreferenceFiles, SettingTwiceLeavesOneElement) {
    // The second set also replaces whatever the loaded element held.
    ASSERT_TRUE(WriteWholeFile(PreferencesPath(),
                               "<options><games><modules type=\"string\" extra=\"1\">first"
                               "<old/></modules><keep>k</keep></games></options>"));
    PreferenceStore& store = GetPreferences();
    EXPECT_EQ(store.GetString("games/modules", "none"), "first");
    EXPECT_TRUE(store.SetString("games/modules", "second", false));
    EXPECT_TRUE(store.SetString("games/modules", "third", false));
    EXPECT_TRUE(SavePreferences());
    // The set drops the extra attribute and the child element along with the old text, while the
    // sibling keep survives.
    EXPECT_EQ(ReadPreferences(),
              kDeclaration + "<options>\n\t<games>\n\t\t<modules type=\"string\">third"
                             "</modules>\n\t\t<keep>k</keep>\n\t</games>\n</options>\n");
}

TEST_F(PreferenceFiles, KeysAndFullPathsAddressTheSameSetting) {
    struct Case {
        std::string setKey, getKey;
    };
    // A key without a leading slash is taken below the root element, so "games/modules" and
    // "/options/games/modules" are the same place. The last case also needs the missing levels
    // general and deep to be created on the way.
    const std::vector<Case> cases = {
        {"games/modules", "/options/games/modules"},
        {"/options/games/modules", "games/modules"},
        {"general/deep/value", "/options/general/deep/value"},
    };
    for (const Case& c : cases) {
        PreferenceStore store("options");
        EXPECT_TRUE(store.SetString(c.setKey, "v:" + c.setKey, false)) << c.setKey;
        EXPECT_EQ(store.GetString(c.getKey, "default"), "v:" + c.setKey) << c.setKey;
    }
}

TEST_F(PreferenceFiles, TypeTagsAreComparedExactly) {
    struct Case {
        std::string attributes;
        std::string expected;
    };
    // Only an attribute named type with the exact value "string" makes the text readable as a
    // string. Letter case and a trailing blank count; the attribute's position does not.
    const std::vector<Case> cases = {
        {" type=\"string\"", "list"},
        {" type=\"String\"", "default"},
        {" type=\"string \"", "default"},
        {"", "default"},
        {" kind=\"string\"", "default"},
        {" other=\"1\" type=\"string\"", "list"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(PreferencesPath(), "<options><games><modules" +
                                                          c.attributes +
                                                          ">list</modules></games></options>"));
        // Loads directly, because GetPreferences reads the file once and would keep the first
        // case's document.
        ASSERT_TRUE(LoadPreferences()) << c.attributes;
        EXPECT_EQ(g_preferences.GetString("games/modules", "default"), c.expected)
            << c.attributes;
    }
}

TEST_F(PreferenceFiles, ProcessOnlyValuesWinAndNeverReachTheFile) {
    ASSERT_TRUE(WriteWholeFile(PreferencesPath(), ModulesFile("from-file")));
    PreferenceStore& store = GetPreferences();
    // The last argument true keeps the value in this process only. Such a value hides the stored
    // one on reading, so the later persistent set succeeds but is not seen by GetString, only by
    // the save.
    EXPECT_TRUE(store.SetString("games/modules", "cached", true));
    EXPECT_EQ(store.GetString("games/modules", ""), "cached");
    EXPECT_TRUE(store.SetString("/options/games/modules", "persisted", false));
    EXPECT_EQ(store.GetString("games/modules", ""), "cached");
    EXPECT_TRUE(SavePreferences());
    EXPECT_EQ(ReadPreferences(), ModulesFile("persisted"));
}

TEST_F(PreferenceFiles, TheFileIsReadOnlyOnce) {
    // The text is cut short and fails to parse. The failed attempt still counts as the one load,
    // so the good file written later is not picked up.
    ASSERT_TRUE(WriteWholeFile(PreferencesPath(), "<options><games>"));
    EXPECT_EQ(GetPreferences().GetString("games/modules", "default"), "default");
    EXPECT_TRUE(g_preferencesLoaded);
    ASSERT_TRUE(WriteWholeFile(PreferencesPath(), ModulesFile("later")));
    EXPECT_EQ(GetPreferences().GetString("games/modules", "default"), "default");
}

TEST_F(PreferenceFiles, ValuesThatCannotBeStoredReportFailure) {
    // A file whose root is not named options: no key can be added below it.
    const std::string foreign = "<settings><games/></settings>";
    ASSERT_TRUE(WriteWholeFile(PreferencesPath(), foreign));
    PreferenceStore& store = GetPreferences();
    struct Case {
        std::string key;
    };
    // The first two keys would need a root named options. The others have an empty step, name
    // nothing, or name a root element itself. Each set must report false and leave GetString with
    // the default.
    const std::vector<Case> cases = {{"games/modules"}, {"modules"}, {"games//modules"},
                                     {""}, {"/"}, {"/settings"}, {"/options"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(store.SetString(c.key, "lost?", false)) << "key '" << c.key << "'";
        EXPECT_EQ(store.GetString(c.key, "default"), "default") << "key '" << c.key << "'";
    }
    // Saving still works after the refused sets and writes the foreign document back with its
    // content unchanged, only laid out anew.
    EXPECT_TRUE(SavePreferences());
    EXPECT_EQ(ReadPreferences(), kDeclaration + "<settings>\n\t<games />\n</settings>\n");

    // A store without a document creates its root when needed, so here the refusals come from the
    // keys alone.
    PreferenceStore fresh("options");
    EXPECT_FALSE(fresh.SetString("games//modules", "x", false));
    EXPECT_FALSE(fresh.SetString("/options", "x", false));
    EXPECT_TRUE(fresh.SetString("games/modules", "x", false));
    // The root is refused also once settings exist, and the setting below it must still be
    // readable afterwards.
    EXPECT_FALSE(fresh.SetString("/options", "x", false)) << "would replace every setting";
    EXPECT_EQ(fresh.GetString("games/modules", ""), "x");
}

TEST_F(PreferenceFiles, FailedLoadLeavesTheStoreUnchanged) {
    PreferenceStore store("options");
    ASSERT_TRUE(store.SetString("games/modules", "kept", false));
    ASSERT_TRUE(store.SetString("games/other", "cached", true));
    bool closed = false;
    // The store is handed a file that does not parse. The flag shows that Load closes the file on
    // failure too, so the caller has nothing left to close.
    EXPECT_FALSE(store.Load(new MemoryFile("<options><games>", -1, -1, &closed)));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(store.Load(nullptr));
    // Both layers must survive the failed loads, the persistent value as well as the process-only
    // one.
    EXPECT_EQ(store.GetString("games/modules", ""), "kept");
    EXPECT_EQ(store.GetString("games/other", ""), "cached");
    // A good load replaces the document and drops the process-only values.
    EXPECT_TRUE(store.Load(new MemoryFile(ModulesFile("loaded"))));
    EXPECT_EQ(store.GetString("games/modules", ""), "loaded");
    EXPECT_EQ(store.GetString("games/other", "gone"), "gone");
    EXPECT_FALSE(store.Save(nullptr));
}

// A file system whose written files take only half of each write.
class HalfWritingFile : public ForwardingFile {
public:
    using ForwardingFile::ForwardingFile;
    int32_t Write(const void* buffer, int32_t length) override {
        // Passes on half the bytes and returns the smaller count: of 100 bytes, at most 50 are
        // written. A saver notices only if it compares the result with the length it asked for.
        return ForwardingFile::Write(buffer, length / 2);
    }
};

class HalfWritingFileSystem : public CKest::FileALDirect {
public:
    CKest::IFile* OpenWrite(const std::string& path) override {
        CKest::IFile* file = FileALDirect::OpenWrite(path);
        // A failed open stays null, so callers see the same failure as with the real file system.
        return file ? new HalfWritingFile(file) : nullptr;
    }
};

// Each way a save can fail must leave the previous file as it was and no temporary behind.
TEST_F(PreferenceFiles, InterruptedSavesKeepTheOldFile) {
    enum Fault { kTemporaryIsADirectory, kTargetOpenElsewhere, kShortWrite };
    struct Case {
        const char* label;
        Fault fault;
    };
    const std::vector<Case> cases = {
        {"the temporary file cannot be created", kTemporaryIsADirectory},
        {"the old file is open without sharing", kTargetOpenElsewhere},
        {"the temporary file takes only part of the text", kShortWrite},
    };
    const std::string old = ModulesFile("old-modules");
    const std::string temporary = folder->File("preferences.xml.tmp");
    for (const Case& c : cases) {
        // The round before ended with the new text saved, so the old file is written again.
        // Clearing the flag below makes GetPreferences read it.
        ASSERT_TRUE(WriteWholeFile(PreferencesPath(), old)) << c.label;
        g_preferencesLoaded = false;
        ASSERT_EQ(GetPreferences().GetString("games/modules", ""), "old-modules") << c.label;
        ASSERT_TRUE(g_preferences.SetString("games/modules", "new-modules", false));

        HANDLE lock = INVALID_HANDLE_VALUE;
        HalfWritingFileSystem halfWriting;
        // halfWriting lives only for this round, so the real file system must be put back before
        // the round ends.
        CKest::FileALDirect* realFileSystem = g_fileSystem;
        switch (c.fault) {
        case kTemporaryIsADirectory:
            // A directory with the temporary's name prevents a file of that name from being
            // created.
            ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(temporary).c_str(), nullptr));
            break;
        case kTargetOpenElsewhere:
            // A share mode of 0 refuses every other open of the target. The temporary can still be
            // written, so the save fails at the replacement and has to remove the temporary
            // itself.
            lock = CreateFileW(Utf8ToWide(PreferencesPath()).c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
            break;
        case kShortWrite:
            g_fileSystem = &halfWriting;
            break;
        }

        EXPECT_FALSE(SavePreferences()) << c.label;

        // The fault is lifted before the file is read back, since the exclusive handle would make
        // that read fail too.
        g_fileSystem = realFileSystem;
        if (lock != INVALID_HANDLE_VALUE) {
            CloseHandle(lock);
        }
        EXPECT_EQ(ReadPreferences(), old) << c.label;
        // In this case the obstacle is the test's own directory, so the test removes it. In the
        // other cases the save must have left nothing there.
        if (c.fault == kTemporaryIsADirectory) {
            RemoveDirectoryW(Utf8ToWide(temporary).c_str());
        } else {
            EXPECT_FALSE(PathExists(temporary)) << c.label;
        }
        // With the fault gone the same values save completely.
        EXPECT_TRUE(SavePreferences()) << c.label;
        EXPECT_EQ(ReadPreferences(), ModulesFile("new-modules")) << c.label;
        EXPECT_FALSE(PathExists(temporary)) << c.label;
    }
}

TEST_F(PreferenceFiles, SaveReplacesAStaleTemporaryFile) {
    const std::string temporary = folder->File("preferences.xml.tmp");
    // The stale file is far longer than the new text, so any bytes kept from it would show up as a
    // tail of 'z' in the result.
    ASSERT_TRUE(WriteWholeFile(temporary, std::string(10000, 'z')));
    ASSERT_TRUE(GetPreferences().SetString("games/modules", "fresh", false));
    EXPECT_TRUE(SavePreferences());
    EXPECT_EQ(ReadPreferences(), ModulesFile("fresh"));
    EXPECT_FALSE(PathExists(temporary));
}

TEST_F(PreferenceFiles, InternalStoreIsSeparate) {
    EXPECT_TRUE(g_internalPreferences.SetString("games/modules", "internal", false));
    // The same key in the internal store must not show through here, nor reach the saved file
    // below.
    EXPECT_EQ(GetPreferences().GetString("games/modules", "none"), "none");
    EXPECT_TRUE(GetPreferences().SetString("games/modules", "mine", false));
    EXPECT_TRUE(SavePreferences());
    EXPECT_EQ(ReadPreferences(), ModulesFile("mine"));
    EXPECT_EQ(g_internalPreferences.GetString("games/modules", ""), "internal");
    // SetUp resets only g_preferences, so this store is emptied here to keep the value from later
    // tests.
    g_internalPreferences.Reset();
}

}  // namespace
