// Run-time binding of the user-interface library: loading and freeing happen on the main
// thread, before the UI thread starts and after it has ended.
#pragma once

// Frees the library when it is loaded; true (also when nothing was loaded).
bool UnloadUiLibrary();
