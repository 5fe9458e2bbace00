// Crash points of test builds (ZOR_TEST_CRASHES): where the run reaches one, it crashes when the
// environment variable ZOR_TEST_CRASH asks for a crash of that thread, "<thread>:<kind>" with
// thread "main" or "ui" and kind "overflow" (endless recursion), "bad-alloc" (a thrown
// std::bad_alloc), "throw" (a thrown std::runtime_error) or "divide" (an integer division by
// zero). The whole-run tests of the crash
// guard use them; other builds have none. Called by the thread named.
#pragma once

enum class CrashPoint { MainThread, UiThread };

#ifdef ZOR_TEST_CRASHES
void CrashIfAsked(CrashPoint point);
#else
inline void CrashIfAsked(CrashPoint) {}
#endif
