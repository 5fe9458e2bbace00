// One translated text kept by UI code for a token: cached as wide text and rebuilt only when
// the translation table changed since. Each value belongs to the one thread that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LocalisedText
{
public:
    explicit LocalisedText(const std::string& key);

    // The text in the current language with argument markers "%s1" to "%s9" replaced by the
    // arguments' texts and, when set, in capitals; rebuilt when the table has changed.
    const std::wstring& GetText();

    const std::string& Key() const { return key; }
    // The texts that replace the markers, in marker order; filled by the owner.
    std::vector<LocalisedText>& Arguments() { return arguments; }
    void SetUpperCase(bool on) { upperCase = on; }

private:
    void ReplaceArgumentMarkers();

    std::string key;
    std::wstring text;
    int32_t generation = -1;
    bool upperCase = false;
    std::vector<LocalisedText> arguments;
};
