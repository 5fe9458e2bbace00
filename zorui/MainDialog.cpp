// The splash progress dialog's messages, progress bar and status text.
#include "zorui/MainDialog.h"

#include "zorui/GdiHandles.h"
#include "zorui/ResourceIds.h"

#include <commctrl.h>

namespace CKest {

namespace {
constexpr int kStatusElement = 1;
}

MainDialog::~MainDialog()
{
    if (hwnd != nullptr) {
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
}

INT_PTR MainDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        hwnd = window;
        ApplySplashShape();
        SetWindowPos(GetDlgItem(window, IDC_SPLASH_PICTURE), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ShowWindow(GetDlgItem(window, IDC_SPLASH_PROGRESS), SW_HIDE);
        progressVisible = false;
        return TRUE;
    case WM_NCHITTEST: {
        LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
        if (hit == HTCLIENT) {
            hit = HTCAPTION;
        }
        SetWindowLongPtrW(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(hit));
        return TRUE;
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == IDC_SPLASH_PICTURE) {
            const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            KeepControlsOnTop(item->hwndItem, item->hDC);
            ScopedDC memory(CreateCompatibleDC(item->hDC));
            ScopedSelection selection(memory.Get(), splashBitmap);
            DrawSplashItem(item->hDC, item->rcItem, memory.Get());
            return TRUE;
        }
        break;
    case WM_CLOSE:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return BootDialog::DialogProc(window, message, wParam, lParam);
}

void MainDialog::SetProgressValue(float value)
{
    // Shown or hidden by the value given; only the position is clamped, since truncating NaN or
    // a value beyond the int range is undefined.
    HWND bar = GetDlgItem(hwnd, IDC_SPLASH_PROGRESS);
    if (value > 0.0f && value != 100.0f && !progressVisible) {
        ShowWindow(bar, SW_SHOW);
        progressVisible = true;
    } else if (value == 0.0f && progressVisible) {
        ShowWindow(bar, SW_HIDE);
        progressVisible = false;
    }
    float position = value;
    if (!(position > 0.0f)) {
        position = 0.0f;
    } else if (position > 100.0f) {
        position = 100.0f;
    }
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(position)), 0);
}

namespace {

// A child's window rectangle in the picture control's coordinates.
RECT RectIn(HWND child, HWND picture)
{
    RECT area{};
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, picture, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

}  // namespace

void MainDialog::KeepControlsOnTop(HWND picture, HDC pictureDC)
{
    // The controls overlap the picture and are not clipped from it, and systems differ in which
    // sibling they paint first: the picture never paints over a shown bar, and a status text
    // it paints over is drawn again on top.
    HWND bar = GetDlgItem(hwnd, IDC_SPLASH_PROGRESS);
    if (progressVisible) {
        RECT area = RectIn(bar, picture);
        ExcludeClipRect(pictureDC, area.left, area.top, area.right, area.bottom);
    }
    HWND status = GetDlgItem(hwnd, IDC_SPLASH_STATUS);
    RECT painted{};
    RECT overlap{};
    RECT statusArea = RectIn(status, picture);
    if (GetClipBox(pictureDC, &painted) != ERROR && IntersectRect(&overlap, &painted, &statusArea)) {
        OffsetRect(&overlap, -statusArea.left, -statusArea.top);
        InvalidateRect(status, &overlap, FALSE);
    }
}

void MainDialog::SetElementText(int element, const wchar_t* text)
{
    if (element != kStatusElement || hwnd == nullptr) {
        return;
    }
    HWND status = GetDlgItem(hwnd, IDC_SPLASH_STATUS);
    SetWindowTextW(status, text != nullptr ? text : L"");
    // The text is drawn without a background: the picture under the control is drawn again,
    // and the text over it, so a shorter text leaves nothing of a longer one. Both are painted
    // when the thread's messages come to it, so a burst of texts costs one painting.
    HWND picture = GetDlgItem(hwnd, IDC_SPLASH_PICTURE);
    RECT area = RectIn(status, picture);
    RedrawWindow(picture, &area, nullptr, RDW_INVALIDATE);
}

}  // namespace CKest
