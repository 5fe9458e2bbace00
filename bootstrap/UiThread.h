// The UI thread: its owner object, its thread body with the message loop that drives the
// user-interface library, the line queue every other thread posts to, and the callbacks the
// library calls. The main thread creates and deletes the owner; any thread may post; the
// library is called on the UI thread only.
#pragma once

#include "framework/core/Thread.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace CKest {

class BootLog;

class UIThread {
public:
    // Builds the line queue and the thread object and starts it (see IsRunning).
    UIThread(BootLog* bootLog, HINSTANCE instance);
    // Stop, then the thread object and the queue go, unless the join failed: the thread then
    // still uses both and they stay.
    ~UIThread();
    UIThread(const UIThread&) = delete;
    UIThread& operator=(const UIThread&) = delete;

    // Queues one line for the UI thread; false (the line dropped) when the thread has ended or
    // never started.
    bool Post(const std::string& line);
    // Requests the quit of the line queue, wakes the thread and joins it for up to 5 s; true
    // once joined. Later calls answer the first call's result.
    bool Stop();
    // Whether the thread was started and has not ended.
    bool IsRunning() const;
    // Waits for the first line from the UI thread (normally "Initialised"); false when the
    // thread is not running and left no line.
    bool AwaitFirstEvent();

    class UIThreadInternal : public Thread<std::string> {
    public:
        UIThreadInternal(ThreadMessageQueue<std::string>* queue, BootLog* bootLog, HINSTANCE instance);

        void Run() override;
        // CKest::Thread's post, then a wake.
        bool Post(const std::string& line);
        // Posts the wake message to the thread's wake window, which every message loop of the
        // thread dispatches, or, before that window exists, to the thread; no wake for an ended
        // thread.
        void Wake();
        // Handles every queued line; false (after posting the quit) once a quit was requested,
        // and from then on, so a quit taken in a modal loop also ends the thread's own loop.
        bool ProcessQueue();
        // One quit request on the line queue, then a wake.
        void RequestQuit();

        bool asyncOk = false;

    private:
        void HandleLine(const std::string& line);

        BootLog* bootLog;
        HINSTANCE instanceHandle;
        std::atomic<HWND> wakeWindow{nullptr};
        bool quitTaken = false;
    };

private:
    ThreadMessageQueue<std::string>* queue;
    UIThreadInternal* internal;
    bool stopped = false;
    bool joined = false;
};

// Takes the first line from events; waits while thread runs, false once it is not running
// and left no line.
bool AwaitFirstLine(const ThreadBase& thread, ThreadMessageQueue<std::string>& events);

}  // namespace CKest

// The owner; null before the UI thread starts and after the shutdown. Every poster uses it.
extern CKest::UIThread* g_uiThread;
// The thread object whose body is between its start and the end of its message loop.
extern CKest::UIThread::UIThreadInternal* g_activeUiThread;
// The launcher's compile date and time, "Mmm dd yyyy hh:mm:ss".
extern const char g_buildStamp[];

// Posts one line through g_uiThread; dropped when there is none.
void PostUiLine(const std::string& line);
// Stops and deletes g_uiThread; true when it was joined (or none ran), false when its thread
// is still alive.
bool StopUiThread();

// The callbacks given to the user-interface library, called on the UI thread.
extern "C" {
void __cdecl OnCancel();
void __cdecl OnPlay();
void __cdecl OnPlayLowDetail();
bool __cdecl OnAutoPlayChanged(bool enabled);
void __cdecl OnRegisterYes(INT_PTR value);
void __cdecl OnRegisterNo();
}
