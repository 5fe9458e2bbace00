// Language choice: registry values LangId2 and LangId filtered by the hood's allowed languages.
#include "framework/core/TranslationLanguage.h"

#include "framework/core/ClientEnvironment.h"
#include "framework/core/Registry.h"

// Picks the language from the registry and checks it against the hood: IsLanguageAllowed holds the
// rule for each hood, ReadLanguageId applies it.
bool IsLanguageAllowed(int32_t index)
{
    switch (GetClientEnvironment().hood)
    {
    case HoodFrench:
        return index == LanguageEnglish || index == LanguageFrench;
    case HoodItalian:
        return index == LanguageEnglish || index == LanguageItalian;
    default:
        return index >= 0 && index < kTranslationLanguageCount && index != LanguageItalian;
    }
}

int32_t ReadLanguageId()
{
    // Stays -1 when neither value can be read; no hood allows -1, so the fallback applies.
    int32_t candidate = -1;
    uint32_t value = 0;
    if (ReadRegistryUInt(kZorRegistryKey, L"LangId2", value, HKEY_LOCAL_MACHINE) ||
        ReadRegistryUInt(kZorRegistryKey, L"LangId", value, HKEY_LOCAL_MACHINE))
        candidate = static_cast<int32_t>(value);
    // A LangId2 of 2 under the default hood ends as English; LangId is not tried.
    if (IsLanguageAllowed(candidate))
        return candidate;
    return GetClientEnvironment().hood == HoodFrench ? LanguageFrench : LanguageEnglish;
}
