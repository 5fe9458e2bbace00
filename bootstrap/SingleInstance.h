// The texts of the single-instance check; constant data, main thread.
#pragma once

#include <string>

inline constexpr wchar_t kInstanceMutexName[] = L"Global\\{1B6F8B21-B184-4aeb-B493-5EDDD6413E6B}";

// The "already running" text for a language number; English for any number outside 1 to 6.
const wchar_t* AnotherInstanceText(int language);
