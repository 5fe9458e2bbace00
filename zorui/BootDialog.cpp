// The splash dialog's base: construction, creation, shaping and the base dialog procedure.
#include "zorui/BootDialog.h"

#include "framework/core/Strings.h"
#include "zorui/GdiHandles.h"
#include "zorui/ResourceIds.h"

#include <commctrl.h>

namespace CKest {

// Builds the splash window from its dialog template, cuts it to the outline of its picture and
// answers its messages. StaticDialogProc hands messages to the object in g_currentDialog, so that
// pointer must be set before Create: CreateDialogParamW already sends WM_INITDIALOG. MainDialog
// answers that message by storing hwnd and calling ApplySplashShape, so hwnd is in use before
// Create assigns it.
BootDialog* g_currentDialog = nullptr;

namespace {

// Moves and sizes every child but the picture from a dialog of size from to one of size to,
// keeping each edge's place in proportion (unchanged where the sizes are equal).
void PlaceControlsInProportion(HWND dialog, HWND picture, const SIZE& from, const SIZE& to)
{
    if (from.cx <= 0 || from.cy <= 0) {
        return;
    }
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == picture) {
            continue;
        }
        RECT area{};
        GetWindowRect(child, &area);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
        int left = MulDiv(area.left, to.cx, from.cx);
        int top = MulDiv(area.top, to.cy, from.cy);
        int right = MulDiv(area.right, to.cx, from.cx);
        int bottom = MulDiv(area.bottom, to.cy, from.cy);
        SetWindowPos(child, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

ScreenMeasure MeasureScreen()
{
    ScreenMeasure measure{96, 32};
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        measure.logPixelsX = GetDeviceCaps(screen, LOGPIXELSX);
        measure.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
    }
    return measure;
}

BootDialog::BootDialog(HINSTANCE module, HWND parent) : BootDialog(module, parent, MeasureScreen()) {}

// The picture is scaled only at 16 or 32 bits per pixel, the depths ScaleSplashPixels can read and
// write: 144 pixels per inch gives 1.5 at 32 bits, but 1 at 24 bits.
BootDialog::BootDialog(HINSTANCE module, HWND parent, const ScreenMeasure& measure)
    : hwnd(nullptr),
      splashBitmap(nullptr),
      useSplashShape(true),
      hoveredControl(nullptr),
      tracking(false),
      trackMouseEvent{},
      previousWindowProc(nullptr),
      module(module),
      parent(parent),
      dpiScale(static_cast<float>(measure.logPixelsX) / 96.0f),
      splashScale(measure.bitsPerPixel == 32 || measure.bitsPerPixel == 16 ? dpiScale : 1.0f)
{
}

BootDialog::~BootDialog()
{
    // A derived class whose DialogProc must see the window's last messages has to destroy the
    // window in its own destructor, as MainDialog does: from here virtual calls reach only
    // BootDialog::DialogProc.
    if (hwnd != nullptr) {
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    if (splashBitmap != nullptr) {
        DeleteObject(splashBitmap);
        splashBitmap = nullptr;
    }
}

bool BootDialog::Create(const std::string& title)
{
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    if (!InitCommonControlsEx(&classes)) {
        return false;
    }
    HWND window = CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_SPLASH_DIALOG), parent, StaticDialogProc, 0);
    if (window == nullptr) {
        return false;
    }
    hwnd = window;
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(IDI_SPLASH_ICON));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    if (!title.empty()) {
        SetWindowTextW(hwnd, NarrowToWide(title).c_str());
    }
    ShowWindow(hwnd, SW_SHOW);
    BringWindowToTop(hwnd);
    return true;
}

void BootDialog::ApplySplashShape()
{
    HWND picture = GetDlgItem(hwnd, IDC_SPLASH_PICTURE);
    if (!useSplashShape) {
        ShowWindow(picture, SW_HIDE);
        return;
    }
    SplashColour key = kSplashKey;
    HBITMAP bitmap = LoadSplashBitmap(key);
    if (bitmap == nullptr) {
        return;
    }
    if (splashBitmap != nullptr) {
        DeleteObject(splashBitmap);
    }
    splashBitmap = bitmap;
    int width = 0;
    int height = 0;
    HRGN region = CreateRegionFromBitmap(splashBitmap, width, height);
    if (region == nullptr) {
        return;
    }
    // The template places the controls in dialog units of its font, which lays the dialog out
    // about as wide as the picture at 96 DPI with the system's dialog font; another font or DPI
    // gives another size, and the controls keep their places on the picture.
    RECT laidOut{};
    GetClientRect(hwnd, &laidOut);
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(picture, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    PlaceControlsInProportion(hwnd, picture, SIZE{laidOut.right, laidOut.bottom}, SIZE{width, height});
    // The window owns the region once SetWindowRgn succeeds.
    if (!SetWindowRgn(hwnd, region, TRUE)) {
        DeleteObject(region);
    }
}

INT_PTR BootDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORSTATIC) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        // The brush for WM_CTLCOLORSTATIC is returned directly, not through DWLP_MSGRESULT; the
        // stock null brush paints nothing and needs no deletion.
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    return FALSE;
}

LRESULT BootDialog::HoverControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE) {
        if (!tracking) {
            // A TME_LEAVE request ends with the WM_MOUSELEAVE it causes, so tracking is cleared
            // there and the next move asks again; a failed request is retried the same way.
            trackMouseEvent = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
            tracking = TrackMouseEvent(&trackMouseEvent) != FALSE;
        }
        if (hoveredControl != window) {
            hoveredControl = window;
            InvalidateRect(window, nullptr, FALSE);
        }
    } else if (message == WM_MOUSELEAVE) {
        tracking = false;
        hoveredControl = nullptr;
        InvalidateRect(window, nullptr, FALSE);
    }
    return CallWindowProcW(previousWindowProc, window, message, wParam, lParam);
}

void DrawSplashItem(HDC itemDC, const RECT& itemRect, HDC source)
{
    BitBlt(itemDC, itemRect.left, itemRect.top, itemRect.right - itemRect.left, itemRect.bottom - itemRect.top,
           source, itemRect.left, itemRect.top, SRCCOPY);
}

INT_PTR CALLBACK StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_currentDialog == nullptr) {
        return FALSE;
    }
    return g_currentDialog->DialogProc(window, message, wParam, lParam);
}

}  // namespace CKest
