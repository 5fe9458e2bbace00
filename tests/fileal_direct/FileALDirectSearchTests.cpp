// Directory searches of the plain file system, and the current-directory helpers.
#include "FolderFixture.h"

#include "framework/fileal/FileALDirect.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

using CKest::FileALDirect;
using CKest::ISearchHandle;

// Runs searches from FindFirst through FindNext to FindClose and checks the helpers that report
// the current directory. Files and folders are made with raw UTF-16 calls while patterns and
// expected names are UTF-8 with forward slashes, so the conversion is tested in both directions.
// FindFirst answers null when nothing matches; otherwise the handle already carries the first
// entry and has to be ended, because an open search can keep its directory from being removed.
class FileALDirectSearchTest : public FolderFixture {
protected:
    // Every entry the search gives, name -> is a directory.
    std::map<std::string, bool> Collect(const std::string& pattern)
    {
        std::map<std::string, bool> found;
        ISearchHandle* search = fs.FindFirst(pattern);
        if (search == nullptr) {
            return found;
        }
        // The test comes after the body because FindFirst has already filled in the first entry;
        // calling FindNext first would lose it.
        do {
            // Checked before storing, since the map would silently merge an entry that was given
            // twice.
            EXPECT_EQ(found.count(search->name), 0u) << search->name;
            found[search->name] = search->isDirectory;
        } while (fs.FindNext(search));
        EXPECT_TRUE(fs.FindClose(search));
        return found;
    }

    FileALDirect fs;
};

TEST_F(FileALDirectSearchTest, PatternsFindNamesWithoutTheirDirectory)
{
    WriteRaw(WidePath(L"a.txt"), "a");
    WriteRaw(WidePath(L"b.txt"), "b");
    WriteRaw(WidePath(L"c.dat"), "c");
    WriteRaw(WidePath(L"über.txt"), "u");
    ASSERT_TRUE(CreateDirectoryW(WidePath(L"sub").c_str(), nullptr));
    WriteRaw(WidePath(L"sub\\inner.txt"), "i");

    struct SearchCase {
        const char* pattern;
        std::map<std::string, bool> expected;
    };
    const SearchCase cases[] = {
        {"*.txt", {{"a.txt", false}, {"b.txt", false}, {u8"über.txt", false}}},
        {"c.dat", {{"c.dat", false}}},
        {"sub", {{"sub", true}}},
        {"sub/*.txt", {{"inner.txt", false}}},
        {"*", {{".", true}, {"..", true}, {"a.txt", false}, {"b.txt", false}, {"c.dat", false},
               {u8"über.txt", false}, {"sub", true}}},
        {"*.none", {}},
        {"missing/*", {}},
    };
    for (const SearchCase& test : cases) {
        EXPECT_EQ(Collect(Path(test.pattern)), test.expected) << test.pattern;
    }
    EXPECT_EQ(fs.FindFirst(Path("*.none")), nullptr);
}

TEST_F(FileALDirectSearchTest, FindNextAtTheEndKeepsTheLastEntry)
{
    WriteRaw(WidePath(L"only.bin"), "x");
    ISearchHandle* search = fs.FindFirst(Path("*.bin"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->name, "only.bin");
    EXPECT_FALSE(search->isDirectory);
    // Reaching the end changes neither the name nor the need for FindClose, and asking again gives
    // the same answer.
    EXPECT_FALSE(fs.FindNext(search));
    EXPECT_EQ(search->name, "only.bin");
    EXPECT_FALSE(fs.FindNext(search));
    EXPECT_TRUE(fs.FindClose(search));
}

// A search keeps its directory open until it ends; a directory that can then be removed shows
// that ending the search closed the system's search handle.
TEST_F(FileALDirectSearchTest, EndingASearchReleasesItsDirectory)
{
    // ASSERT_TRUE leaves only this lambda, not the test, and needs it to return void.
    auto fill = [&](const std::wstring& directory) {
        ASSERT_TRUE(CreateDirectoryW(WidePath(directory).c_str(), nullptr));
        WriteRaw(WidePath(directory + L"\\one.bin"), "1");
        WriteRaw(WidePath(directory + L"\\two.bin"), "2");
    };
    auto removeAll = [&](const std::wstring& directory) {
        DeleteFileW(WidePath(directory + L"\\one.bin").c_str());
        DeleteFileW(WidePath(directory + L"\\two.bin").c_str());
        // Windows can accept the removal of a directory that is still open and only mark it for
        // deletion, so its absence is checked as well.
        return RemoveDirectoryW(WidePath(directory).c_str()) != FALSE &&
               !DirectoryExists(WidePath(directory));
    };

    fill(L"held");
    ISearchHandle* held = fs.FindFirst(Path("held/*.bin"));
    ASSERT_NE(held, nullptr);
    // This is the control: with the search still open the removal should fail. Where it succeeds,
    // the cases below prove nothing, which is reported as a note and not as a failure.
    const bool heldDirectoryRemoved = removeAll(L"held");
    EXPECT_TRUE(fs.FindClose(held));
    if (heldDirectoryRemoved) {
        std::printf("note: this system removes a directory under an open search; the checks "
                    "below cannot fail here\n");
    }

    struct EndCase {
        const wchar_t* directory;
        bool throughFindClose;  // otherwise the handle object is deleted through the interface
    };
    const EndCase cases[] = {{L"closed", true}, {L"deleted", false}};
    for (const EndCase& test : cases) {
        const std::wstring directory = test.directory;
        fill(directory);
        ISearchHandle* search = fs.FindFirst(Path(SystemUtf8(directory) + "/*.bin"));
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(fs.FindNext(search));
        if (test.throughFindClose) {
            EXPECT_TRUE(fs.FindClose(search));
        } else {
            // Deleting through the interface must reach the concrete destructor for the system's
            // handle to be closed.
            delete search;
        }
        EXPECT_TRUE(removeAll(directory)) << SystemUtf8(directory);
    }
}

TEST_F(FileALDirectSearchTest, CurrentDirectoryIsUtf8WithForwardSlashes)
{
    // The current directory belongs to the whole process and cannot be removed while it is in use,
    // so it is restored before the fixture deletes the folder.
    wchar_t saved[MAX_PATH * 4];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 4, saved), 0u);

    struct DirectoryCase {
        const wchar_t* wide;
        const char* utf8;
    };
    const DirectoryCase cases[] = {
        {L"plain", "plain"},
        {L"répertoire Ü", u8"répertoire Ü"},
        {L"каталог\\深い", u8"каталог/深い"},
    };
    for (const DirectoryCase& test : cases) {
        std::wstring wide = WidePath(test.wide);
        std::wstring partial;
        // CreateDirectoryW makes one level at a time, so each prefix ending at a separator below
        // the root is created, then the whole path at i == size. For the last case that is the
        // outer folder first, then the inner one.
        for (size_t i = 0; i <= wide.size(); ++i) {
            if (i == wide.size() || (wide[i] == L'\\' && i > WideRoot().size())) {
                CreateDirectoryW(wide.substr(0, i).c_str(), nullptr);
            }
        }
        ASSERT_TRUE(SetCurrentDirectoryW(wide.c_str())) << test.utf8;
        std::string current = GetCurrentDirectoryPath();
        EXPECT_EQ(current, Path(test.utf8));
        EXPECT_EQ(current.find('\\'), std::string::npos);
        EXPECT_EQ(GetWorkingDirectory(), current);
    }

    // Longer than the 260 characters an old fixed buffer held, where the system allows it.
    std::wstring deep = WideRoot();
    std::string deepUtf8 = Utf8Root();
    bool reached = true;
    // Each round adds 25 UTF-16 units to both spellings of the path. Without long-path support
    // CreateDirectoryW refuses before 300 is reached, which clears reached and leads to the note
    // below.
    while (deep.size() < 300 && reached) {
        deep += L"\\level-with-a-long-name-ä";
        deepUtf8 += u8"/level-with-a-long-name-ä";
        reached = CreateDirectoryW(deep.c_str(), nullptr) != FALSE;
    }
    if (reached && SetCurrentDirectoryW(deep.c_str())) {
        EXPECT_EQ(GetCurrentDirectoryPath(), deepUtf8);
    } else {
        std::printf("note: a current directory of %u characters is not allowed here\n",
                    unsigned(deep.size()));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

}  // namespace
