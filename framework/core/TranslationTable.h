// The process-wide table of translated texts: token to seven texts (UTF-8, index order) and
// the current language. Filled and given its language on the main thread during start-up;
// afterwards the main and the UI thread only read it, so it takes no lock.
#pragma once

#include "framework/core/ErrorCode.h"
#include "framework/core/TranslationLanguage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern const ErrorCode OkLocalization;
extern const ErrorCode ErrLocalization;

// Raised by every language change and every successful load; cached texts compare with it.
extern int32_t g_textGeneration;

class TranslationTable
{
public:
    typedef std::array<std::string, kTranslationLanguageCount> Texts;

    TranslationTable() = default;
    TranslationTable(const TranslationTable&) = delete;
    TranslationTable& operator=(const TranslationTable&) = delete;

    // Parses exactly length bytes of UTF-8 XML (no terminating zero needed). Entries read
    // before a parse error stay; the failure carries the line and the reader's message.
    ErrorCode LoadTranslations(const char* text, size_t length);
    // Indexes 0-6 become the current language; any other index is ignored.
    void SetLanguage(int32_t index);
    int32_t GetLanguage() const { return m_language; }
    // The token's text in the current language, or the token itself when there is none.
    std::wstring Translate(const std::string& token) const;
    // Sets or replaces the texts of a token; used by the resource's parser.
    void SetEntry(const std::string& token, const Texts& texts);

private:
    int32_t m_language = LanguageEnglish;
    std::map<std::string, Texts> m_entries;
};

// The table, created empty (English) on first use.
TranslationTable* GetTranslationTable();
// Frees the table; a later GetTranslationTable creates a new, empty one.
void DestroyTranslationTable();
