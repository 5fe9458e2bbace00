// The callbacks the user-interface library calls on the UI thread.
#include "bootstrap/UiThread.h"

#include "bootstrap/CancelCheck.h"
#include "bootstrap/UiLibrary.h"
#include "framework/core/Registry.h"

namespace {
// Turns user-interface events into queued lines, registry values or a quit request; the two play
// callbacks just push a text to UiEventQueue and leave the reaction to whichever thread pops it.
constexpr int32_t kBrowserElement = 4;
}

extern "C" {

void __cdecl OnCancel()
{
    // The pointer is null outside Run's active span, so a cancel during the teardown does nothing.
    if (g_activeUiThread != nullptr) {
        g_activeUiThread->RequestQuit();
    }
}

void __cdecl OnPlay()
{
    UiEventQueue.Push("Play");
}

void __cdecl OnPlayLowDetail()
{
    UiEventQueue.Push("Play LowDetail");
}

bool __cdecl OnAutoPlayChanged(bool enabled)
{
    return WriteRegistryByte(kZorRegistryKey, L"AutoPlay", enabled ? 1 : 0, HKEY_LOCAL_MACHINE, false);
}

void __cdecl OnRegisterYes(INT_PTR value)
{
    WriteRegistryByte(kZorRegistryKey, L"Registered", 1, HKEY_LOCAL_MACHINE, false);
    UiLibOpenExternalBrowser(value);
}

void __cdecl OnRegisterNo()
{
    UiLibMainDlgSetElementState(kBrowserElement, 1);
}

}  // extern "C"
