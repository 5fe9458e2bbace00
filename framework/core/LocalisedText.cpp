// Localised text: cache stamp check, argument markers and upper-casing.
#include "framework/core/LocalisedText.h"

#include "framework/core/Strings.h"
#include "framework/core/TranslationTable.h"

#include <cwchar>

namespace
{
// Bound on marker replacements per rebuild, for argument texts that bring back markers.
const int kMaxMarkerReplacements = 256;
}

LocalisedText::LocalisedText(const std::string& key) : key(key) {}

const std::wstring& LocalisedText::GetText()
{
    if (generation == g_textGeneration)
        return text;
    text = GetTranslationTable()->Translate(key);
    if (!arguments.empty())
        ReplaceArgumentMarkers();
    if (upperCase)
        text = ToUpperWide(text);
    generation = g_textGeneration;
    return text;
}

// Replaces the first "%s" that has a character after it, from the start, until none is left.
// The number after "%s" is read as wcstol does; the "%s" and one character are removed and a
// number from 1 to the argument count puts that argument's text in their place.
void LocalisedText::ReplaceArgumentMarkers()
{
    for (int replaced = 0; replaced < kMaxMarkerReplacements; ++replaced)
    {
        size_t at = std::wstring::npos;
        for (size_t i = 0; i + 2 < text.size(); ++i)
        {
            if (text[i] == L'%' && text[i + 1] == L's')
            {
                at = i;
                break;
            }
        }
        if (at == std::wstring::npos)
            return;
        const long number = wcstol(text.c_str() + at + 2, nullptr, 10);
        std::wstring replacement;
        if (number >= 1 && static_cast<unsigned long>(number) <= arguments.size())
            replacement = arguments[number - 1].GetText();
        text = text.substr(0, at) + replacement + text.substr(at + 3);
    }
}
