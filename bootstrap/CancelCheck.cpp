// The cancel check and the counters it works on.
#include "bootstrap/CancelCheck.h"

#include "bootstrap/BootLog.h"

AtomicCounter QuitCounter(0);
AtomicCounter CancelCounter(0);
AtomicCounter UserCancelCounter(0);
ThreadMessageQueue<std::string> UiEventQueue;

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
    if (CancelCounter.Get() == 0) {
        UserCancelCounter.Increment();
        BootInfo("User cancelled!");
    }
    CancelCounter.Increment();
    return true;
}

void StopWithoutUserCancel()
{
    QuitCounter.Increment();
    CancelCounter.Increment();
}
