// Reader of the translation resource: one "element" per token with one child per language;
// each finished element becomes an entry of the table being filled. Built, used and
// destroyed by TranslationTable::LoadTranslations on the caller's thread.
#pragma once

#include "framework/core/AssetXMLParser.h"
#include "framework/core/TranslationLanguage.h"

#include <array>
#include <string>

class TranslationTable;

// A language element's text as stored: each backslash-n pair becomes a line feed; with a font
// attribute (sizes separated by blanks) each line i is wrapped in a font element of size i,
// lines joined by "<br>". A line beyond the given sizes takes the last size.
std::string FormatTranslationText(const std::string& text, const std::string& fontSizes);

namespace CKest {

class TranslationParser : public AssetXMLParser {
public:
    TranslationParser();

    // Remembers the table (not owned), clears the current token and registers the callbacks
    // of "element" and the seven language elements.
    void RegisterCallbacks(TranslationTable* table);

    void OnElementAttribute(const char* name, const char* value);
    void OnElementEnd(const char* text);
    void OnEnglishEnd(const char* text);
    void OnFrenchEnd(const char* text);
    void OnItalianEnd(const char* text);
    void OnGermanEnd(const char* text);
    void OnDutchEnd(const char* text);
    void OnSpanishEnd(const char* text);
    void OnRussianEnd(const char* text);

private:
    void StoreText(TranslationLanguage language, const char* text);

    std::string currentToken;
    std::array<std::string, kTranslationLanguageCount> currentTexts;
    TranslationTable* table = nullptr;
};

}  // namespace CKest
