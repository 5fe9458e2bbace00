// Localised texts: argument markers, upper-casing and the cache stamp against the table's
// generation.
#include "framework/core/LocalisedText.h"
#include "framework/core/TranslationTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the text that a LocalisedText yields against a small table loaded from memory. SetUp
// drops the shared translation table and loads this document, and the tests then ask GetText for a
// key's text, with or without arguments. A key missing from the table gives itself as text, which
// lets the marker cases spell their input directly. The later tests change the table between calls
// to show when cached text is kept and when it is made again.
const char kDocument[] =
    "<language>"
    "<element TOKEN=\"SPEED\"><ENGLISH>%s1 KB/s</ENGLISH><FRENCH>%s1 Ko/s</FRENCH></element>"
    "<element TOKEN=\"ONE\"><ENGLISH>one</ENGLISH><FRENCH>un</FRENCH></element>"
    "<element TOKEN=\"LOOP\"><ENGLISH>&lt;%s1&gt;</ENGLISH></element>"
    "</language>";

class LocalisedTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is shared by the whole process, so entries and a language left by another test
        // must go before loading.
        DestroyTranslationTable();
        ASSERT_EQ(OkLocalization, GetTranslationTable()->LoadTranslations(kDocument, sizeof(kDocument) - 1));
    }
    void TearDown() override { DestroyTranslationTable(); }
};

// A text whose key is not in the table, so its text is the key itself.
LocalisedText Literal(const std::string& text, const std::vector<std::string>& arguments = {})
{
    LocalisedText value(text);
    for (const std::string& argument : arguments)
        value.Arguments().push_back(LocalisedText(argument));
    return value;
}
}

TEST_F(LocalisedTextTest, ArgumentMarkers)
{
    const std::vector<std::string> twelve = {"a1", "a2", "a3", "a4", "a5", "a6",
                                             "a7", "a8", "a9", "a10", "a11", "a12"};
    // The whole number after %s picks the argument, but only one character after %s goes with the
    // marker: %s12 with twelve arguments gives a12 and then the left-over 2. A number without an
    // argument, such as 0 or -1, gives an empty text. The result is scanned again, so %s1x with
    // the argument %s becomes %sx and then nothing.
    const struct
    {
        const char* text;
        std::vector<std::string> arguments;
        const wchar_t* result;
    } cases[] = {
        {"Got %s1 and %s2", {"one", "two"}, L"Got one and two"},
        {"%s2-%s1", {"one", "two"}, L"two-one"},
        {"%s1%s1", {"x"}, L"xx"},
        {"%s3", {"one", "two"}, L""},
        {"a%s0b", {"one"}, L"ab"},
        {"a%sxb", {"one"}, L"ab"},
        {"%s12", {"one", "two"}, L"2"},
        {"%s12", twelve, L"a122"},
        {"%s 1", {"one"}, L"one1"},
        {"%s+1.", {"one"}, L"one1."},
        {"%s-1", {"one"}, L"1"},
        {"ab%s", {"one"}, L"ab%s"},
        {"ab%s1", {"one"}, L"abone"},
        {"%S1 %s", {"one"}, L"%S1 %s"},
        {"100%s1", {"%"}, L"100%"},
        {"%s1", {"%s"}, L"%s"},
        {"%s1x", {"%s"}, L""},
        {"no markers", {"one"}, L"no markers"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        LocalisedText text = Literal(c.text, c.arguments);
        EXPECT_EQ(std::wstring(c.result), text.GetText());
    }
}

TEST_F(LocalisedTextTest, MarkersStayWithoutArguments)
{
    LocalisedText text("SPEED");
    EXPECT_EQ(L"%s1 KB/s", text.GetText());
}

TEST_F(LocalisedTextTest, TranslatedArgumentsInTheCurrentLanguage)
{
    LocalisedText text("SPEED");
    text.Arguments().push_back(LocalisedText("ONE"));
    EXPECT_EQ(L"one KB/s", text.GetText());
    // The text and its argument are both held as keys, so one language change renews both.
    GetTranslationTable()->SetLanguage(LanguageFrench);
    EXPECT_EQ(L"un Ko/s", text.GetText());
}

TEST_F(LocalisedTextTest, ReplacementThatBringsBackItsMarkerIsBounded)
{
    LocalisedText text("LOOP");
    text.Arguments().push_back(LocalisedText("LOOP"));
    // Each replacement puts one more pair of angle brackets round the marker. The text starts with
    // one pair, so 257 pairs mean that replacing stops after 256 rounds.
    const std::wstring expected = std::wstring(257, L'<') + L"%s1" + std::wstring(257, L'>');
    EXPECT_EQ(expected, text.GetText());
}

TEST_F(LocalisedTextTest, UpperCase)
{
    LocalisedText text = Literal("Speed %s1 of %s2", {"one", "Two"});
    // Markers need a small s, so the capitals must come after the arguments are in place.
    text.SetUpperCase(true);
    EXPECT_EQ(L"SPEED ONE OF TWO", text.GetText());
}

TEST_F(LocalisedTextTest, CachedUntilTheTableChanges)
{
    LocalisedText text("ONE");
    EXPECT_EQ("ONE", text.Key());
    EXPECT_EQ(L"one", text.GetText());

    // A change that does not raise the generation is not seen: the cached text is kept.
    TranslationTable::Texts changed;
    changed.fill("changed");
    GetTranslationTable()->SetEntry("ONE", changed);
    EXPECT_EQ(L"one", text.GetText());
    const std::wstring* cached = &text.GetText();
    EXPECT_EQ(cached, &text.GetText());

    // Setting the language makes the text stale even when that language is already in use.
    GetTranslationTable()->SetLanguage(LanguageEnglish);
    EXPECT_EQ(L"changed", text.GetText());

    const char reload[] = "<language><element TOKEN=\"ONE\"><ENGLISH>reloaded</ENGLISH></element></language>";
    ASSERT_EQ(OkLocalization, GetTranslationTable()->LoadTranslations(reload, sizeof(reload) - 1));
    EXPECT_EQ(L"reloaded", text.GetText());
}

TEST_F(LocalisedTextTest, FirstUseTranslates)
{
    LocalisedText text("ONE");
    const int32_t generation = g_textGeneration;
    EXPECT_EQ(L"one", text.GetText());
    EXPECT_EQ(generation, g_textGeneration);
    LocalisedText missing("MISSING");
    EXPECT_EQ(L"MISSING", missing.GetText());
}
