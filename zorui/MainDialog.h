// The splash progress dialog: the base dialog plus its progress bar and the picture's drawing,
// dragging and closing. Owned by the library's exports; UI thread only.
#pragma once

#include "zorui/BootDialog.h"

namespace CKest {

class MainDialog : public BootDialog {
public:
    using BootDialog::BootDialog;
    ~MainDialog() override;

    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows the bar for a value above 0 other than 100, hides it at exactly 0, then sets the
    // position clamped to 0..100 and truncated.
    void SetProgressValue(float value);
    // Element 1 becomes the status text, with the picture beneath it repainted; others ignored.
    void SetElementText(int element, const wchar_t* text);

    bool IsProgressVisible() const { return progressVisible; }

private:
    // Clips a shown bar out of the picture's painting and repaints the status text over it.
    void KeepControlsOnTop(HWND picture, HDC pictureDC);

    bool progressVisible = false;
};

}  // namespace CKest
