// The UI thread's owner and its thread body.
#include "bootstrap/UiThread.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/ProcessEnd.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiWakeWindow.h"
#include "framework/core/LocalisedText.h"
#include "framework/core/Registry.h"
#include "framework/core/Strings.h"

// Runs the launcher's main dialog on a thread of its own, which other threads reach through queued
// lines. Post queues a line and wakes the thread; the loop in Run dispatches messages and drains
// the queue, and news goes back through UiEventQueue. Stop requests a quit and joins, and the
// destructor frees the thread object and the queue only after a successful join. asyncOk, set by
// handled lines, decides whether leaving the loop ends just the thread or the whole process.
CKest::UIThread* g_uiThread = nullptr;
CKest::UIThread::UIThreadInternal* g_activeUiThread = nullptr;
const char g_buildStamp[] = __DATE__ " " __TIME__;

namespace {

constexpr int kErrorDialog = 22;
constexpr int32_t kJoinTimeoutMs = 5000;
constexpr int kWakeAttempts = 51;
constexpr DWORD kWakeRetryMs = 10;
constexpr DWORD kFirstEventPollMs = 100;

const char kInitialisedLine[] = "Initialised";
const char kShutdownLine[] = "Shutdown";

// Elements whose captions are set at the start, with their tokens.
const struct {
    int32_t element;
    const char* token;
} kButtonCaptions[] = {
    {5, "TXT_CANCEL_BUTTON_TEXT"},
    {6, "TXT_AUTOPLAY_BUTTON_TEXT"},
    {7, "TXT_LOWDETAIL_BUTTON_TEXT"},
    {8, "TXT_PLAY_BUTTON_TEXT"},
};
constexpr int32_t kAutoPlayElement = 4;

}  // namespace

namespace CKest {

// The class declares queue before internal, so the queue exists when internal's initialiser passes
// it on; the other order would hand over an unset pointer.
UIThread::UIThread(BootLog* bootLog, HINSTANCE instance)
    : queue(new ThreadMessageQueue<std::string>), internal(new UIThreadInternal(queue, bootLog, instance))
{
    g_threadManager.StartThread(internal);
}

UIThread::~UIThread()
{
    if (Stop()) {
        delete internal;
        delete queue;
    }
}

bool UIThread::Post(const std::string& line)
{
    return internal->Post(line);
}

bool UIThread::Stop()
{
    if (!stopped) {
        stopped = true;
        internal->RequestQuit();
        // A join that times out leaves joined false for good, even if the thread ends later, so
        // the destructor then frees neither object.
        joined = g_threadManager.WaitThread(internal, kJoinTimeoutMs);
    }
    return joined;
}

bool UIThread::IsRunning() const
{
    return internal->IsStarted();
}

bool UIThread::AwaitFirstEvent()
{
    return AwaitFirstLine(*internal, UiEventQueue);
}

bool AwaitFirstLine(const ThreadBase& thread, ThreadMessageQueue<std::string>& events)
{
    std::string line;
    for (;;) {
        if (events.Pop(kFirstEventPollMs, line) == kQueueItem) {
            return true;
        }
        if (!thread.IsStarted()) {
            // A line pushed just before the end is still taken.
            return events.Pop(0, line) == kQueueItem;
        }
    }
}

UIThread::UIThreadInternal::UIThreadInternal(ThreadMessageQueue<std::string>* queue, BootLog* bootLog,
                                             HINSTANCE instance)
    : Thread<std::string>(queue), bootLog(bootLog), instanceHandle(instance)
{
}

bool UIThread::UIThreadInternal::Post(const std::string& line)
{
    // The line goes in before the wake: a wake that came first could find the queue empty, and the
    // line would then wait for the next message.
    if (!Thread<std::string>::Post(line)) {
        return false;
    }
    Wake();
    return true;
}

void UIThread::UIThreadInternal::Wake()
{
    // PostThreadMessageW fails until the thread has a message queue, hence the retries: 51
    // attempts with 10 ms after each give a starting thread about half a second. The handle is
    // read afresh each time because the window may appear or go in between.
    for (int attempt = 0; attempt < kWakeAttempts && !IsFinished(); ++attempt) {
        HWND window = wakeWindow.load();
        BOOL posted = window != nullptr ? PostMessageW(window, WM_APP, 0, 0)
                                        : PostThreadMessageW(GetThreadId(), WM_APP, 0, 0);
        if (posted) {
            return;
        }
        Sleep(kWakeRetryMs);
    }
}

void UIThread::UIThreadInternal::RequestQuit()
{
    m_queue->SignalQuit(1);
    Wake();
}

void UIThread::UIThreadInternal::Run()
{
    // The thread's message queue exists before anything can be posted to it.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    UiWakeWindow wake(this, wakeWindow);
    if (!wake.IsMade()) {
        bootLog->LogWarning(FormatString("UIThread::Run - could not make the wake window, error %lu", GetLastError()));
    }
    g_activeUiThread = this;
    UiLibInit(instanceHandle);
    if (!UiLibMainDlgCreate()) {
        bootLog->LogError(FormatString("couldnt open dialog error %lu", GetLastError()));
        FatalError(kErrorDialog);
    }
    bool autoPlay = false;
    ReadRegistryBool(kZorRegistryKey, L"AutoPlay", autoPlay, HKEY_LOCAL_MACHINE);
    UiLibMainDlgSetAutoPlayEnabled(autoPlay);
    if (autoPlay) {
        UiLibMainDlgSetElementState(kAutoPlayElement, 1);
    }
    UiLibMainDlgSetCancelCallback(OnCancel);
    UiLibMainDlgSetPlayCallback(OnPlay);
    UiLibMainDlgSetPlayLowDetailCallback(OnPlayLowDetail);
    UiLibMainDlgSetAutoPlayCallback(OnAutoPlayChanged);
    UiLibMainDlgSetWindowTitle((L"built " + NarrowToWide(g_buildStamp)).c_str());
    for (const auto& caption : kButtonCaptions) {
        UiLibMainDlgSetElementValueString(caption.element, LocalisedText(caption.token).GetText().c_str());
    }
    // Comes after the callbacks and captions, so a caller of AwaitFirstEvent goes on with the
    // dialog set up.
    UiEventQueue.Push(kInitialisedLine);

    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; testing for non-zero alone would keep looping on the
        // error.
        if (got == 0 || got == -1) {
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // A wake posted to the thread has no window, so DispatchMessageW does nothing with it;
        // this call is what drains the queue then.
        if (!ProcessQueue()) {
            break;
        }
    }

    g_activeUiThread = nullptr;
    // Stop leads here too: a quit taken before "@@BEGIN@@" or "@@ASYNC_OK@@" was handled ends the
    // process with code 0 instead of letting the join succeed.
    if (asyncOk) {
        // The main thread learns of the stop before the dialog's destruction, which can take
        // seconds under Wine, so that it does not start the game meanwhile.
        UiEventQueue.Push(kShutdownLine);
        UiLibMainDlgDestroy();
        UiLibDestroy();
        return;
    }
    // Still initialising: the process ends here, whatever the main thread is doing, after the
    // logging thread has delivered what was queued.
    UiLibMainDlgDestroy();
    UiLibDestroy();
    UiEventQueue.Push(kShutdownLine);
    bootLog->LogTrace("Bootstrap canceled during initialisation - terminating process");
    EndProcess(0);
}

}  // namespace CKest

void PostUiLine(const std::string& line)
{
    if (g_uiThread != nullptr) {
        g_uiThread->Post(line);
    }
}

bool StopUiThread()
{
    if (g_uiThread == nullptr) {
        return true;
    }
    // The destructor calls Stop again but gets the stored answer, so the join's timeout is not
    // spent twice.
    bool joined = g_uiThread->Stop();
    delete g_uiThread;
    g_uiThread = nullptr;
    return joined;
}
