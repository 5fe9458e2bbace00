/*
 * Starts one empty thread and joins it before reporting success.
 */
#include <gtest/gtest.h>
#include <thread>
TEST(Smoke, RunsUnderWine) { std::thread t([]{}); t.join(); SUCCEED(); }
