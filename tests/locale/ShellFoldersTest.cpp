// Shell folder look-ups compared with the shell's path-by-CSIDL function, and their failures.
#include "framework/core/ShellFolders.h"
#include "framework/core/Strings.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// The folder as the shell's older path function gives it, in UTF-8.
std::string FolderByCsidl(int csidl)
{
    // MAX_PATH characters is the buffer size SHGetFolderPathW requires. A failed look-up is
    // returned as an empty string.
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return WideToUtf8(path);
}

// Preset for output paths: it shows whether a look-up wrote its result or, after a failure, left
// the path alone.
const char kUntouched[] = "untouched";
}

TEST(ShellFolders, MatchTheShellsOwnAnswer)
{
    // Wine reports a Windows version of 6 or later, so the known-folder route is taken.
    const struct
    {
        const char* name;
        bool (*get)(std::string&);
        int csidl;
    } cases[] = {
        {"desktop", &GetDesktopFolder, CSIDL_DESKTOPDIRECTORY},
        {"programs of all users", &GetProgramsFolder, CSIDL_COMMON_PROGRAMS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string expected = FolderByCsidl(c.csidl);
        // An empty answer means that the reference look-up itself failed, so there is nothing to
        // compare with and the test stops.
        ASSERT_FALSE(expected.empty());
        std::string path = kUntouched;
        EXPECT_TRUE(c.get(path));
        EXPECT_EQ(expected, path);
    }
}

TEST(ShellFolders, SpecialAndKnownFolders)
{
    const struct
    {
        const char* name;
        int csidl;
    } cases[] = {
        {"current user's programs", CSIDL_PROGRAMS},
        {"desktop directory", CSIDL_DESKTOPDIRECTORY},
        {"all users' programs", CSIDL_COMMON_PROGRAMS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = kUntouched;
        // GetSpecialFolder takes the same CSIDL number as the reference function, so both can be
        // fed from one row.
        EXPECT_TRUE(GetSpecialFolder(c.csidl, path));
        EXPECT_EQ(FolderByCsidl(c.csidl), path);
    }
    std::string path = kUntouched;
    // FOLDERID_Programs is the known-folder name for the folder that CSIDL_PROGRAMS stands for,
    // which makes the two answers comparable.
    EXPECT_TRUE(GetKnownFolder(FOLDERID_Programs, path));
    EXPECT_EQ(FolderByCsidl(CSIDL_PROGRAMS), path);
}

TEST(ShellFolders, FailuresLeaveThePathUntouched)
{
    // An identifier that is expected to match no registered folder. The number 0x7F below plays
    // the same part for the CSIDL route.
    const GUID unknown = {0x8d1b2c51, 0x6a0e, 0x4c35, {0x9f, 0x21, 0x4b, 0x7e, 0x11, 0x52, 0x3c, 0x90}};
    std::string path = kUntouched;
    EXPECT_FALSE(GetKnownFolder(unknown, path));
    EXPECT_EQ(kUntouched, path);
    EXPECT_FALSE(GetSpecialFolder(0x7F, path));
    EXPECT_EQ(kUntouched, path);
}
