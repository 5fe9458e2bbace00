// The dialog's lifetime through the exports, in this program with the library's resources: a
// second Create takes the first window and bitmap away, Destroy frees the bitmap, exports 6 and
// 7 without a dialog do nothing, and export 7 shows or hides the bar by the value given.
#include "zorui/MainDialog.h"
#include "zorui/ResourceIds.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

extern "C" {
// These declarations are written by hand. C linkage keeps parameter types out of the symbol names,
// so a changed signature may still link and must be changed here too.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
bool __cdecl ZORUI_MainDlg_Create();
bool __cdecl ZORUI_MainDlg_Destroy();
void __cdecl ZORUI_MainDlg_SetElementValueString(int32_t element, const wchar_t* text);
void __cdecl ZORUI_MainDlg_SetProgressValue(float value);
}

namespace {

class DialogLifetimeTest : public ::testing::Test {
protected:
    // No loader calls DllMain for code linked into this program, so the test does, with the
    // program's own module handle.
    void SetUp() override { DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr); }
    // Runs after a failed ASSERT too, so the next test starts without a dialog. A second Destroy
    // is harmless, as the first test checks.
    void TearDown() override { ZORUI_MainDlg_Destroy(); }

    // Use it only after a successful Create; without a dialog the pointer is null.
    static CKest::MainDialog* Current() { return static_cast<CKest::MainDialog*>(CKest::g_currentDialog); }
};

}  // namespace

TEST_F(DialogLifetimeTest, SecondCreateReplacesTheFirstWindowAndBitmap)
{
    ASSERT_TRUE(ZORUI_MainDlg_Create());
    HWND first = Current()->GetWindow();
    HBITMAP firstBitmap = Current()->GetSplashBitmap();
    // Both handles are proved live first, so that the checks after the second Create show a real
    // release.
    ASSERT_TRUE(IsWindow(first));
    ASSERT_EQ(OBJ_BITMAP, GetObjectType(firstBitmap));
    ASSERT_TRUE(ZORUI_MainDlg_Create());
    EXPECT_FALSE(IsWindow(first));
    // GetObjectType answers 0 for a handle that is no longer a GDI object.
    EXPECT_EQ(0u, GetObjectType(firstBitmap));
    HWND second = Current()->GetWindow();
    HBITMAP secondBitmap = Current()->GetSplashBitmap();
    EXPECT_TRUE(IsWindow(second));
    EXPECT_TRUE(ZORUI_MainDlg_Destroy());
    EXPECT_EQ(nullptr, CKest::g_currentDialog);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(0u, GetObjectType(secondBitmap));
    EXPECT_TRUE(ZORUI_MainDlg_Destroy());
}

TEST_F(DialogLifetimeTest, StatusAndProgressWithoutADialogChangeNothing)
{
    // These values must not be kept for later: the dialog created next has to show an empty status
    // and a hidden progress bar at 0.
    ZORUI_MainDlg_SetElementValueString(1, L"nobody");
    ZORUI_MainDlg_SetProgressValue(50.0f);
    ASSERT_TRUE(ZORUI_MainDlg_Create());
    HWND window = Current()->GetWindow();
    wchar_t text[32] = {};
    GetDlgItemTextW(window, IDC_SPLASH_STATUS, text, 32);
    EXPECT_STREQ(L"", text);
    EXPECT_FALSE(Current()->IsProgressVisible());
    EXPECT_EQ(0, SendDlgItemMessageW(window, IDC_SPLASH_PROGRESS, PBM_GETPOS, 0, 0));
    ZORUI_MainDlg_SetElementValueString(1, nullptr);
    GetDlgItemTextW(window, IDC_SPLASH_STATUS, text, 32);
    EXPECT_STREQ(L"", text);
    ASSERT_TRUE(ZORUI_MainDlg_Destroy());
    // With the dialog gone again, the only demand is that the calls return.
    ZORUI_MainDlg_SetElementValueString(1, L"after");
    ZORUI_MainDlg_SetProgressValue(30.0f);
}

TEST_F(DialogLifetimeTest, ProgressDecidesOnTheValueGivenAndSetsTheClampedPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // (value, bar shown afterwards when it was hidden, when it was shown, position)
    const struct {
        float value;
        bool fromHidden;
        bool fromShown;
        int position;
    } cases[] = {
        {0.0f, false, false, 0}, {0.5f, true, true, 0},   {99.9f, true, true, 99}, {100.0f, false, true, 100},
        {150.0f, true, true, 100}, {-3.0f, false, true, 0}, {nan, false, true, 0},
    };
    for (const auto& item : cases) {
        for (bool shown : {false, true}) {
            ASSERT_TRUE(ZORUI_MainDlg_Create());
            HWND bar = GetDlgItem(Current()->GetWindow(), IDC_SPLASH_PROGRESS);
            if (shown) {
                ZORUI_MainDlg_SetProgressValue(50.0f);
                ASSERT_TRUE(Current()->IsProgressVisible());
            }
            ZORUI_MainDlg_SetProgressValue(item.value);
            bool expected = shown ? item.fromShown : item.fromHidden;
            EXPECT_EQ(expected, Current()->IsProgressVisible()) << item.value << " shown " << shown;
            EXPECT_EQ(expected, IsWindowVisible(bar) != FALSE) << item.value << " shown " << shown;
            EXPECT_EQ(item.position, SendMessageW(bar, PBM_GETPOS, 0, 0)) << item.value << " shown " << shown;
            ASSERT_TRUE(ZORUI_MainDlg_Destroy());
        }
    }
}
