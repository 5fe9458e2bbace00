// The installed languages: those of which some language-pack archive is present, plus the
// market's language. Built once, at the first question, through g_assetManager, which must
// exist by then; main thread only.
#pragma once

#include <cstdint>

class InstalledLanguages {
public:
    static bool Contains(int32_t languageIndex);
    static void Build();
    // Tests only: forget the set, so the next question builds it anew.
    static void ResetForTests();
};
