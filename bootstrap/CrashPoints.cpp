// The crash points of test builds; see CrashPoints.h.
#include "bootstrap/CrashPoints.h"

#ifdef ZOR_TEST_CRASHES

#include <windows.h>

#include <cwchar>
#include <new>
#include <stdexcept>

namespace {

// Never cleared; read on every call, so the compiler cannot tell that the recursion is endless.
volatile bool g_deeper = true;

// Each call keeps a page of its own, used after the call returns, so the recursion is neither
// folded nor turned into a loop.
int Recurse(volatile char* caller)
{
    if (!g_deeper) {
        return 0;
    }
    volatile char page[4096];
    page[0] = caller != nullptr ? static_cast<char>(caller[0] + 1) : 0;
    return Recurse(page) + page[sizeof(page) - 1];
}

}  // namespace

void CrashIfAsked(CrashPoint point)
{
    wchar_t asked[32] = {};
    DWORD length = GetEnvironmentVariableW(L"ZOR_TEST_CRASH", asked, 32);
    if (length == 0 || length >= 32) {
        return;
    }
    const wchar_t* thread = point == CrashPoint::MainThread ? L"main:" : L"ui:";
    size_t threadLength = wcslen(thread);
    if (wcsncmp(asked, thread, threadLength) != 0) {
        return;
    }
    const wchar_t* kind = asked + threadLength;
    if (wcscmp(kind, L"overflow") == 0) {
        Recurse(nullptr);
    } else if (wcscmp(kind, L"bad-alloc") == 0) {
        throw std::bad_alloc();
    } else if (wcscmp(kind, L"throw") == 0) {
        throw std::runtime_error("crash point");
    } else if (wcscmp(kind, L"divide") == 0) {
        // Neither operand known, so the compiler emits a division rather than an equivalent.
        volatile int dividend = 1;
        volatile int divisor = 0;
        volatile int quotient = dividend / divisor;
        static_cast<void>(quotient);
    }
}

#endif
