// Language indexes shared by the translation table, the registry values LangId2 and LangId and
// the language packs, and the choice of the language from the registry and the hood.
// Called on the main thread during start-up.
#pragma once

#include <cstdint>

enum TranslationLanguage : int32_t
{
    LanguageEnglish = 0,
    LanguageFrench = 1,
    LanguageItalian = 2,
    LanguageGerman = 3,
    LanguageDutch = 4,
    LanguageSpanish = 5,
    LanguageRussian = 6,
};

inline constexpr int32_t kTranslationLanguageCount = 7;

// Whether the client environment's hood allows the language index.
bool IsLanguageAllowed(int32_t index);
// LangId2, or LangId only when LangId2 cannot be read, when the hood allows it; otherwise
// French under the French hood and English elsewhere.
int32_t ReadLanguageId();
