// The launcher's side of the UI thread: posting text lines to it and stopping it. The UI
// thread itself comes with the user-interface library binding; until then no UI thread is
// started and posted lines go nowhere. Main thread (posts also from the progress callback).
#pragma once

#include <string>

// Posts one line when the UI thread runs; otherwise the line is dropped.
void PostUiLine(const std::string& line);

// Tells the UI thread to quit and joins it. True when no UI thread runs any more; false when
// the join timed out and the thread (with its object) is still alive.
bool StopUiThread();
