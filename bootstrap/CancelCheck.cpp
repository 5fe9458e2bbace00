// The cancel check and the counters it works on.
#include "bootstrap/CancelCheck.h"

#include "bootstrap/BootLog.h"

AtomicCounter QuitCounter(0);
AtomicCounter CancelCounter(0);
AtomicCounter UserCancelCounter(0);
// Never destroyed: a UI thread that outlived its join may still use it while exit handlers run.
ThreadMessageQueue<std::string>& UiEventQueue = *new ThreadMessageQueue<std::string>();

namespace {
const char kShutdownLine[] = "Shutdown";
}

void PollUiEvents()
{
    std::string line;
    if (UiEventQueue.Pop(0, line) == kQueueItem && line == kShutdownLine) {
        QuitCounter.Increment();
    }
}

bool IsCancelled()
{
    if (QuitCounter.Get() == 0) {
        PollUiEvents();
        return QuitCounter.Get() != 0;
    }
    // The check that takes the count from 0 to 1 is the one that counts the user's cancel, so
    // two threads seeing the stop at once count it once.
    if (CancelCounter.Increment() == 1) {
        UserCancelCounter.Increment();
        BootInfo("User cancelled!");
    }
    return true;
}

void StopWithoutUserCancel()
{
    QuitCounter.Increment();
    CancelCounter.Increment();
}
