// The splash dialog's base: the window created from template 107, its picture, region and
// scale, the white status text and the (uninstalled) hover procedure of child controls. One
// object per dialog, owned by the library's exports; every call and message on the thread that
// created it.
#pragma once

#include "zorui/SplashPixels.h"

#include <windows.h>

#include <string>

namespace CKest {

// What the dialog reads from the screen: horizontal logical pixels per inch and bits per pixel.
struct ScreenMeasure {
    int logPixelsX;
    int bitsPerPixel;
};

// The desktop's measure.
ScreenMeasure MeasureScreen();

class BootDialog {
public:
    // Measures the screen.
    BootDialog(HINSTANCE module, HWND parent);
    // With a given measure (tests).
    BootDialog(HINSTANCE module, HWND parent, const ScreenMeasure& measure);
    // Destroys the window when there is one, and deletes the splash bitmap.
    virtual ~BootDialog();
    BootDialog(const BootDialog&) = delete;
    BootDialog& operator=(const BootDialog&) = delete;

    virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Window procedure for subclassed child controls; this library subclasses none.
    virtual LRESULT HoverControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Registers the progress-bar class, creates and shows the window; false when either fails.
    bool Create(const std::string& title);
    // Loads the picture, shapes the window and its picture control to it.
    void ApplySplashShape();
    // Bitmap 222, scaled by splashScale; key is adjusted to the pixel format it is compared in.
    // Null when it cannot be loaded. The caller owns the result.
    HBITMAP LoadSplashBitmap(SplashColour& key);

    HWND GetWindow() const { return hwnd; }
    HBITMAP GetSplashBitmap() const { return splashBitmap; }
    float GetSplashScale() const { return splashScale; }

protected:
    HWND hwnd;
    HBITMAP splashBitmap;
    bool useSplashShape;
    HWND hoveredControl;
    bool tracking;
    TRACKMOUSEEVENT trackMouseEvent;
    WNDPROC previousWindowProc;
    HINSTANCE module;
    HWND parent;
    float dpiScale;
    float splashScale;
};

// The region of a bitmap's non-key pixels (see OpaqueRuns), and its size; null on failure.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, int& width, int& height);

// Copies the item's rectangle from source to the same place of the item's context.
void DrawSplashItem(HDC itemDC, const RECT& itemRect, HDC source);

// The dialog object whose window the library shows, or null.
extern BootDialog* g_currentDialog;

// The dialog procedure given to the system: passes every message to the current dialog.
INT_PTR CALLBACK StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace CKest
