// Shortcut creation through the real shell objects: links read back through the shell,
// save failures (missing folder, over-long path) and the Internet shortcut.
#include "framework/core/Shortcuts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Creates shortcuts through the shell's COM objects and checks the reported result, its detail
// text and the file on disk. The fixture starts COM on the test's thread and gives each test its
// own scratch folder, where the links are written. One link is loaded again through a fresh shell
// object, so that its fields come from the file. Internet shortcuts have two right outcomes,
// chosen by whether the program runs under Wine.
bool RunsUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not, so finding it is enough
    // and it need not be called.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string DetailOf(const ErrorCode& result)
{
    return result.Detail() ? result.Detail()->Text() : std::string("<none>");
}

class ShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_folder.IsCreated());
    }
    void TearDown() override
    {
        CoUninitialize();
    }

    // A path in the test folder whose whole length is the given number of characters.
    std::wstring PathOfLength(size_t length, const wchar_t* extension)
    {
        std::wstring path = m_folder.WidePath() + L"\\";
        const size_t fixed = path.size() + wcslen(extension);
        // Fills the name with as many n as the length leaves: if folder, backslash and extension
        // take 60 characters, length 259 gives 199 of them. At least one is used, so a folder path
        // that is too long makes the result longer than asked.
        path += std::wstring(length > fixed ? length - fixed : 1, L'n') + extension;
        return path;
    }
    std::wstring PathOf(const wchar_t* name) { return m_folder.WideFile(name); }

    // Built before SetUp and destroyed after TearDown, once for each test.
    ScratchFolder m_folder{"locale-shortcuts"};
};
}

TEST(ShortcutResults, RegisteredTexts)
{
    EXPECT_EQ("CreateShortcut", OkCreateShortcut.ToString());
    EXPECT_EQ("CreateShortcut", ErrCreateShortcut.ToString());
    EXPECT_TRUE(OkCreateShortcut.IsSuccess());
    EXPECT_TRUE(ErrCreateShortcut.IsFailure());
    // The success and failure codes of one operation are the same number with opposite signs.
    EXPECT_EQ(-OkCreateShortcut.Code(), ErrCreateShortcut.Code());
    EXPECT_EQ("CreateShortcut - no com interface", ErrCreateShortcutNoComInterface.ToString());
    // A detail moves to the front and the result's own name follows it in brackets.
    EXPECT_EQ("saving short cut failed (CreateShortcut)", ErrCreateShortcut.WithDetail(g_shortcutSaveFailedText).ToString());
}

TEST_F(ShortcutsTest, LinkReadsBackThroughTheShell)
{
    const std::wstring link = PathOf(L"Play ZOR Lite.lnk");
    ErrorCode result = ResultFailure;
    CreateShellLink(result, link.c_str(), L"C:\\Games\\ZOR\\zor.exe", L"-lite", L"ZOR Lite");
    ASSERT_EQ(OkCreateShortcut, result) << result.ToString();
    EXPECT_EQ(nullptr, result.Detail());
    ASSERT_TRUE(PathExists(link));

    IShellLinkW* shellLink = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&shellLink))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
    wchar_t text[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as it was stored, without expanding variables.
    EXPECT_TRUE(SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)));
    EXPECT_STREQ(L"C:\\Games\\ZOR\\zor.exe", text);
    EXPECT_TRUE(SUCCEEDED(shellLink->GetArguments(text, MAX_PATH)));
    EXPECT_STREQ(L"-lite", text);
    EXPECT_TRUE(SUCCEEDED(shellLink->GetDescription(text, MAX_PATH)));
    EXPECT_STREQ(L"ZOR Lite", text);
    // Both interfaces hold references and must be released before TearDown shuts COM down.
    file->Release();
    shellLink->Release();
}

TEST_F(ShortcutsTest, SaveFailures)
{
    const std::wstring missingFolder = m_folder.WideFile(L"missing\\Play.lnk");
    // MAX_PATH is 260 and counts the closing zero, so 259 characters is the longest path that fits
    // and 260 is one too many.
    const std::wstring longest = PathOfLength(MAX_PATH - 1, L".lnk");
    const std::wstring tooLong = PathOfLength(MAX_PATH, L".lnk");
    const struct
    {
        const char* name;
        const wchar_t* link;
        bool saved;
    } cases[] = {
        {"folder that does not exist", missingFolder.c_str(), false},
        {"path of 260 characters", tooLong.c_str(), false},
        {"path of 259 characters", longest.c_str(), true},
        {"empty path", L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for each case, so that a success from an earlier row cannot be taken for this
        // one's.
        ErrorCode result = ResultFailure;
        CreateShellLink(result, c.link, L"C:\\zor.exe", L"", L"");
        if (c.saved)
        {
            EXPECT_EQ(OkCreateShortcut, result) << result.ToString();
            EXPECT_TRUE(PathExists(c.link));
        }
        else
        {
            // The result equals the plain error although it carries a detail, so the detail needs
            // its own check.
            EXPECT_EQ(ErrCreateShortcut, result);
            EXPECT_EQ("saving short cut failed", DetailOf(result));
            // An empty path names no file that could be looked for.
            if (*c.link)
            {
                EXPECT_FALSE(PathExists(c.link));
            }
        }
    }
}

TEST_F(ShortcutsTest, InternetShortcut)
{
    const std::wstring link = PathOf(L"ZOR Homepage.url");
    ErrorCode result = ResultFailure;
    CreateUrlShortcut(result, link.c_str(), L"http://www.example.com/", L"ZOR Homepage");
    if (RunsUnderWine())
    {
        // Wine's Internet-shortcut object offers no IShellLinkW.
        EXPECT_EQ(ErrCreateShortcutNoComInterface, result);
        EXPECT_EQ("could not open shell link interface", DetailOf(result));
        EXPECT_FALSE(PathExists(link));
    }
    else
    {
        EXPECT_EQ(OkCreateShortcut, result) << result.ToString();
        EXPECT_TRUE(PathExists(link));
    }
}
