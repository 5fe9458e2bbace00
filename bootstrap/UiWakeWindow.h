// The UI thread's wake-up window: a message-only window of the UI thread that posters send the
// wake message to. Unlike a thread message, a message to a window is dispatched by every modal
// loop the thread runs (the system's move loop while the splash is held down or dragged, a
// modal dialog), and the window's procedure drains the line queue there. Created and destroyed
// on the UI thread; the published handle is read by any thread.
#pragma once

#include "bootstrap/UiThread.h"

#include <windows.h>

#include <atomic>

namespace CKest {

class UiWakeWindow {
public:
    // Makes the window on the calling thread and publishes its handle (null when that failed);
    // the wake message makes it call drained's ProcessQueue.
    UiWakeWindow(UIThread::UIThreadInternal* drained, std::atomic<HWND>& published);
    // Clears the published handle, then destroys the window.
    ~UiWakeWindow();
    UiWakeWindow(const UiWakeWindow&) = delete;
    UiWakeWindow& operator=(const UiWakeWindow&) = delete;

    bool IsMade() const { return window != nullptr; }

private:
    std::atomic<HWND>& published;
    HWND window = nullptr;
};

}  // namespace CKest
