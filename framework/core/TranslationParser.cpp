// Translation resource parser: element and language callbacks and the stored-text format.
#include "framework/core/TranslationParser.h"

#include "framework/core/Strings.h"
#include "framework/core/TranslationTable.h"

namespace
{
// Turns the translation XML into table entries through callbacks that run during parsing.
// RegisterCallbacks must come first, since it sets the table and hooks up the elements. Within one
// element, the attributes set the token and empty the texts, the end of each language child fills
// that language's slot through StoreText, and the element's own end hands the finished row to the
// table. The callbacks share one token and one set of texts, so a single element is gathered at a
// time.
const int32_t kTranslationReadBufferSize = 65536;
}

std::string FormatTranslationText(const std::string& text, const std::string& fontSizes)
{
    std::string formatted = text;
    ReplaceAll(formatted, "\\n", "\n");
    if (fontSizes.empty())
        return formatted;

    const std::vector<std::string> sizes = Split(fontSizes, " ");
    // Empty text gives no lines, so the result stays empty and OnElementEnd later puts the token
    // in its place.
    const std::vector<std::string> lines = Split(formatted, "\n");
    std::string result;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            result += "<br>";
        // With sizes "20 14" and three lines, the lines get 20, 14 and 14.
        const std::string& size = i < sizes.size() ? sizes[i] : sizes.back();
        result += "<font size=\"" + size + "\">" + lines[i] + "</font>";
    }
    return result;
}

namespace CKest {

typedef XMLCallbackFunctor<TranslationParser> TranslationFunctor;

TranslationParser::TranslationParser() : AssetXMLParser(kTranslationReadBufferSize) {}

void TranslationParser::RegisterCallbacks(TranslationTable* target)
{
    table = target;
    currentToken.clear();
    RegisterFunctor(new TranslationFunctor("element", this, &TranslationParser::OnElementAttribute,
                                           &TranslationParser::OnElementEnd));
    struct LanguageCallback
    {
        const char* element;
        TranslationFunctor::EndFunction end;
    };
    const LanguageCallback languages[] = {
        {"ENGLISH", &TranslationParser::OnEnglishEnd}, {"FRENCH", &TranslationParser::OnFrenchEnd},
        {"ITALIAN", &TranslationParser::OnItalianEnd}, {"GERMAN", &TranslationParser::OnGermanEnd},
        {"DUTCH", &TranslationParser::OnDutchEnd},     {"SPANISH", &TranslationParser::OnSpanishEnd},
        {"RUSSIAN", &TranslationParser::OnRussianEnd},
    };
    for (const LanguageCallback& language : languages)
        RegisterFunctor(new TranslationFunctor(language.element, this, &AssetXMLParser::OnAttribute,
                                               language.end));
}

void TranslationParser::OnElementAttribute(const char* name, const char* value)
{
    if (EqualsNoCase(name, "token"))
        currentToken = value;
    // Runs on each attribute, not just the token; this loses nothing, because an element's
    // attributes come before the children that fill the texts.
    for (std::string& text : currentTexts)
        text.clear();
}

void TranslationParser::OnElementEnd(const char*)
{
    if (!currentToken.empty() && table)
    {
        // Slots still empty take the token, so a look-up in a language the element lacks shows the
        // token.
        for (std::string& text : currentTexts)
            if (text.empty())
                text = currentToken;
        table->SetEntry(currentToken, currentTexts);
    }
    // Without this, a following element that has no token would be stored under this one's.
    currentToken.clear();
}

void TranslationParser::StoreText(TranslationLanguage language, const char* text)
{
    currentTexts[language] = FormatTranslationText(text, GetAttribute("font", ""));
}

void TranslationParser::OnEnglishEnd(const char* text) { StoreText(LanguageEnglish, text); }
void TranslationParser::OnFrenchEnd(const char* text) { StoreText(LanguageFrench, text); }
void TranslationParser::OnItalianEnd(const char* text) { StoreText(LanguageItalian, text); }
void TranslationParser::OnGermanEnd(const char* text) { StoreText(LanguageGerman, text); }
void TranslationParser::OnDutchEnd(const char* text) { StoreText(LanguageDutch, text); }
void TranslationParser::OnSpanishEnd(const char* text) { StoreText(LanguageSpanish, text); }
void TranslationParser::OnRussianEnd(const char* text) { StoreText(LanguageRussian, text); }

}  // namespace CKest
