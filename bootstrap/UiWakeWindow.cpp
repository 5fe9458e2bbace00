// The UI thread's message-only wake-up window.
#include "bootstrap/UiWakeWindow.h"

namespace {

// Makes a WM_APP message drain the UI thread's line queue, whichever of that thread's message
// loops dispatches it. The constructor registers the class, creates the window, ties it to the
// thread object and publishes the handle last; the destructor withdraws the handle first.
const wchar_t kWakeClass[] = L"ZorUiThreadWake";

LRESULT CALLBACK WakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        auto* thread = reinterpret_cast<CKest::UIThread::UIThreadInternal*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (thread != nullptr) {
            // The answer can be dropped: after a quit, ProcessQueue has posted WM_QUIT and
            // remembers it for Run.
            thread->ProcessQueue();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class lives as long as the process; a second UI thread finds it registered.
bool RegisterWakeClass(HINSTANCE module)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WakeWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWakeClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

namespace CKest {

UiWakeWindow::UiWakeWindow(UIThread::UIThreadInternal* drained, std::atomic<HWND>& published)
    : published(published)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!RegisterWakeClass(module)) {
        return;
    }
    window = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window == nullptr) {
        return;
    }
    // Set before the handle is published; a wake arriving earlier would find null and be
    // swallowed.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(drained));
    published.store(window);
}

UiWakeWindow::~UiWakeWindow()
{
    if (window != nullptr) {
        // With null published, later wakes go to the thread instead of a destroyed window.
        published.store(nullptr);
        DestroyWindow(window);
        window = nullptr;
    }
}

}  // namespace CKest
