// The launcher's stop state: the quit, cancel and user-cancel counters, the queue of lines from
// the UI thread, and the cancel check over them. Callable from any thread: the counters are
// interlocked and the queue locks itself.
#pragma once

#include "framework/core/Mutex.h"
#include "framework/core/ThreadMessageQueue.h"

#include <string>

// Non-zero: the start-up must stop.
extern AtomicCounter QuitCounter;
// The number of cancel checks that have seen the stop.
extern AtomicCounter CancelCounter;
// 1 when the stop was counted as the user's.
extern AtomicCounter UserCancelCounter;

// Lines from the UI thread to the main thread ("Initialised", "Play", "Play LowDetail",
// "Shutdown"). Lives until the process ends.
extern ThreadMessageQueue<std::string>& UiEventQueue;

// Takes at most one line without waiting; "Shutdown" raises QuitCounter, others are dropped.
void PollUiEvents();

// True once a stop was seen. The call that first sees a stop does not count it; the next one
// counts a user cancel (once, with an information line) unless an error path counted it.
bool IsCancelled();

// An error path stops the start-up without it counting as the user's doing.
void StopWithoutUserCancel();
