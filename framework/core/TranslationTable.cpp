// Translation table: loading through the resource parser, language changes and look-ups.
#include "framework/core/TranslationTable.h"

#include "framework/core/Strings.h"
#include "framework/core/TranslationParser.h"

// Keeps the translated texts and answers look-ups by token. A load runs the parser, which writes
// back through SetEntry, where a later entry for the same token replaces the earlier one.
// Translate then reads the current language's slot, and GetTranslationTable hands out the one
// shared table.
const ErrorCode OkLocalization("Localization Success", false);
const ErrorCode ErrLocalization("Localization Failed", true);

int32_t g_textGeneration = 1;

namespace
{
TranslationTable* g_translationTable = nullptr;
}

ErrorCode TranslationTable::LoadTranslations(const char* text, size_t length)
{
    CKest::TranslationParser parser;
    parser.RegisterCallbacks(this);
    int line = 0;
    std::string message;
    if (!parser.Parse(text, length, &line, &message))
        return ErrLocalization.WithDetail(
            FormatString("Failed to Parse (via mem buffer) - line:%d, Error:%s", line, message.c_str()));
    ++g_textGeneration;
    return OkLocalization;
}

void TranslationTable::SetLanguage(int32_t index)
{
    if (index < 0 || index >= kTranslationLanguageCount)
        return;
    m_language = index;
    // Raised even if the index is already current, so such a call also makes cached texts count as
    // outdated.
    ++g_textGeneration;
}

std::wstring TranslationTable::Translate(const std::string& token) const
{
    auto entry = m_entries.find(token);
    if (token.empty() || entry == m_entries.end())
        return NarrowToWide(token);
    // SetLanguage keeps m_language within 0 to 6, so the index fits the seven texts.
    std::wstring text = Utf8ToWide(entry->second[m_language]);
    if (text.empty())
        return NarrowToWide(token);
    return text;
}

void TranslationTable::SetEntry(const std::string& token, const Texts& texts)
{
    m_entries[token] = texts;
}

TranslationTable* GetTranslationTable()
{
    if (!g_translationTable)
        g_translationTable = new TranslationTable();
    return g_translationTable;
}

void DestroyTranslationTable()
{
    delete g_translationTable;
    g_translationTable = nullptr;
}
