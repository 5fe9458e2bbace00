// The user-interface library binding: file names, the path LoadUiLibrary asks for (also from a
// folder with an accent), binders with no library (a decoy export of this program stays
// uncalled), a real library without the optional exports, and unloading twice. The waiting for
// the UI thread's first line, for a thread that ends without one; a UI thread object that never
// started refuses lines.
#include "bootstrap/CancelCheck.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiThread.h"
#include "framework/core/ClientEnvironment.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool g_decoyCalled = false;
std::vector<std::wstring> g_requested;

HMODULE WINAPI RecordRequest(LPCWSTR path)
{
    g_requested.push_back(path);
    return nullptr;
}

// The folder of this program, where the build puts a copy of zorui_win.dll.
std::wstring ProgramFolder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

class UiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_requested.clear();
        g_decoyCalled = false;
        SetUiLibraryLoader(RecordRequest);
    }
    void TearDown() override
    {
        SetUiLibraryLoader(nullptr);
        UnloadUiLibrary();
        GetClientEnvironment().lite = false;
    }
};

}  // namespace

// Found by GetProcAddress(NULL, ...) under Wine, which searches this program.
extern "C" __declspec(dllexport) bool __cdecl ZORUI_MainDlg_Create()
{
    g_decoyCalled = true;
    return true;
}

TEST_F(UiLibraryTest, FileNamesByPlatformAndLiteMode)
{
    EXPECT_STREQ("zorui_win.dll", UiLibraryFileName(false, false));
    EXPECT_STREQ("zorui_lite.dll", UiLibraryFileName(false, true));
    EXPECT_STREQ("zorui_mac.dll", UiLibraryFileName(true, false));
    EXPECT_STREQ("zorui_mac_lite.dll", UiLibraryFileName(true, true));
}

TEST_F(UiLibraryTest, PathsAskedFor)
{
    ScratchFolder folder("zor-ui-é");
    ASSERT_TRUE(folder.IsCreated());
    CurrentDirectoryScope scope(folder.Path());
    struct Case {
        bool mac;
        bool lite;
        std::wstring path;
    };
    const Case cases[] = {
        {false, false, folder.WideFile(L"zorui_win.dll")},
        {false, true, folder.WideFile(L"zorui_lite.dll")},
        {true, false, L"zorui_mac.dll"},
        {true, true, L"zorui_mac_lite.dll"},
    };
    for (const Case& c : cases) {
        g_requested.clear();
        GetClientEnvironment().lite = c.lite;
        EXPECT_FALSE(LoadUiLibrary(c.mac));
        EXPECT_EQ(nullptr, g_uiLibrary);
        ASSERT_EQ(1u, g_requested.size());
        EXPECT_EQ(c.path, g_requested[0]) << c.mac << c.lite;
    }
}

TEST_F(UiLibraryTest, NothingLoadedCallsNothing)
{
    ASSERT_NE(nullptr, GetProcAddress(GetModuleHandleW(nullptr), "ZORUI_MainDlg_Create"));
    ASSERT_EQ(nullptr, g_uiLibrary);
    EXPECT_FALSE(UiLibMainDlgCreate());
    EXPECT_FALSE(g_decoyCalled);
    EXPECT_FALSE(UiLibInit(GetModuleHandleW(nullptr)));
    EXPECT_FALSE(UiLibMainDlgDestroy());
    EXPECT_FALSE(UiLibRegisterDlgCreate("text"));
    UiLibMainDlgSetProgressValue(50.0f);
    UiLibMainDlgSetElementValueString(1, L"text");
    UiLibDestroy();
}

TEST_F(UiLibraryTest, MissingExportsOfTheRealLibraryDoNothing)
{
    g_uiLibrary = LoadLibraryW((ProgramFolder() + L"\\zorui_win.dll").c_str());
    ASSERT_NE(nullptr, g_uiLibrary);
    EXPECT_TRUE(UiLibInit(GetModuleHandleW(nullptr)));
    UiLibMainDlgSetElementState(3, 1);
    UiLibMainDlgSetWindowTitle(L"title");
    UiLibMainDlgSetCancelCallback(OnCancel);
    UiLibMainDlgBrowserInit();
    UiLibMainDlgBrowserNavigate("http://127.0.0.1/");
    UiLibOpenExternalBrowser(7);
    EXPECT_FALSE(UiLibRegisterDlgCreate("text"));
    UiLibMainDlgSetElementValueString(1, L"no dialog yet");
    EXPECT_TRUE(UiLibMainDlgDestroy());
    UiLibDestroy();
    EXPECT_FALSE(g_decoyCalled);
}

TEST_F(UiLibraryTest, UnloadTwice)
{
    g_uiLibrary = LoadLibraryW((ProgramFolder() + L"\\zorui_win.dll").c_str());
    ASSERT_NE(nullptr, g_uiLibrary);
    EXPECT_TRUE(UnloadUiLibrary());
    EXPECT_EQ(nullptr, g_uiLibrary);
    EXPECT_TRUE(UnloadUiLibrary());
    EXPECT_EQ(nullptr, g_uiLibrary);
}

namespace {

// A thread that ends at once, pushing the given number of lines to the queue first.
class QuickThread : public CKest::ThreadBase {
public:
    QuickThread(ThreadMessageQueue<std::string>& events, int lines) : events(events), lines(lines) {}
    void Run() override
    {
        for (int i = 0; i < lines; ++i) {
            events.Push("line");
        }
    }

private:
    ThreadMessageQueue<std::string>& events;
    int lines;
};

}  // namespace

TEST(FirstUiLineTest, StopsWaitingForAThreadThatEndedOrNeverRan)
{
    for (int lines : {0, 1}) {
        ThreadMessageQueue<std::string> events;
        QuickThread thread(events, lines);
        ASSERT_TRUE(g_threadManager.StartThread(&thread));
        ASSERT_TRUE(g_threadManager.WaitThread(&thread, 5000));
        EXPECT_EQ(lines == 1, CKest::AwaitFirstLine(thread, events)) << lines;
    }
    ThreadMessageQueue<std::string> events;
    QuickThread never(events, 0);
    EXPECT_FALSE(CKest::AwaitFirstLine(never, events));
}

TEST(FirstUiLineTest, ANeverStartedUiThreadRefusesLines)
{
    ThreadMessageQueue<std::string> lines;
    CKest::UIThread::UIThreadInternal never(&lines, nullptr, nullptr);
    EXPECT_FALSE(never.Post("TXT_MSG_INITIALIZING"));
    EXPECT_EQ(kQueueTimeout, lines.Wait(0));
}
