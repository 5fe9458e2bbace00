// Translation table from small documents: element and language callbacks, stored-text format,
// replacement of tokens, failures with line and message, generation counting and look-ups.
#include "framework/core/TranslationParser.h"
#include "framework/core/TranslationTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Fixture for the tests that share the one table behind GetTranslationTable. Entries and the
// chosen language live in that object between calls, so it is destroyed before and after each
// test; otherwise a token loaded by one test would still be found in the next, and checks that
// expect the bare token back would depend on the order of the tests.
class TranslationTableTest : public ::testing::Test
{
protected:
    void SetUp() override { DestroyTranslationTable(); }
    void TearDown() override { DestroyTranslationTable(); }

    // Passes pointer and size separately, so the document needs no terminator. After a destroy,
    // GetTranslationTable hands out a usable empty table again, which is why no test creates one
    // explicitly.
    static ErrorCode Load(const std::string& document)
    {
        return GetTranslationTable()->LoadTranslations(document.data(), document.size());
    }
};

std::string Document(const std::string& elements)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<language>\n" + elements + "</language>\n";
}
}

TEST_F(TranslationTableTest, ElementsBecomeTexts)
{
    // An expected text equal to the token means that nothing usable was stored, because Translate
    // falls back to the token itself. Stored text is UTF-8 and comes back wide: the bytes d0 94
    // give 0x10 * 64 + 0x14 = 0x0414.
    const struct
    {
        const char* name;
        // In these literals two backslashes stand for one in the document. The case with four
        // therefore holds two backslashes and an n: the second pairs with the n to make a line
        // break and the first stays as text, so a backslash does not escape another one.
        const char* elements;
        const char* token;
        int32_t language;
        // With a font attribute the text is split at its line breaks, line n takes size n, and the
        // lines are joined with <br>. Sizes "8 7" on a text ending in a break give a last, empty
        // line of size 7. An empty text is not wrapped at all, so the fallback to the token still
        // works.
        const wchar_t* text;
    } cases[] = {
        {"English", "<element TOKEN=\"T\"><ENGLISH>Hello</ENGLISH></element>", "T", LanguageEnglish, L"Hello"},
        {"missing language gives the token", "<element TOKEN=\"T\"><ENGLISH>Hello</ENGLISH></element>", "T",
         LanguageFrench, L"T"},
        {"Russian element to index 6", "<element TOKEN=\"T\"><RUSSIAN>\xd0\x94\xd0\xb0</RUSSIAN></element>", "T",
         LanguageRussian, L"\x0414\x0430"},
        {"Dutch element to index 4", "<element TOKEN=\"T\"><DUTCH>Fout</DUTCH><SPANISH>x</SPANISH></element>", "T",
         LanguageDutch, L"Fout"},
        {"Spanish element to index 5", "<element TOKEN=\"T\"><DUTCH>Fout</DUTCH><SPANISH>x</SPANISH></element>", "T",
         LanguageSpanish, L"x"},
        {"attribute spelled token", "<element token=\"T\"><GERMAN>Ja</GERMAN></element>", "T", LanguageGerman, L"Ja"},
        {"attribute spelled Token", "<element Token=\"T\"><ITALIAN>Si</ITALIAN></element>", "T", LanguageItalian,
         L"Si"},
        {"lower-case language element ignored", "<element TOKEN=\"T\"><english>Hello</english></element>", "T",
         LanguageEnglish, L"T"},
        {"several lines keep feeds and indentation",
         "<element TOKEN=\"T\"><ENGLISH>\n    first\n    second\n  </ENGLISH></element>", "T", LanguageEnglish,
         L"\n    first\n    second\n  "},
        {"blanks around a word stay", "<element TOKEN=\"T\"><ENGLISH>  word </ENGLISH></element>", "T",
         LanguageEnglish, L"  word "},
        {"backslash n is a line break", "<element TOKEN=\"T\"><ENGLISH>a\\nb\\n\\nc</ENGLISH></element>", "T",
         LanguageEnglish, L"a\nb\n\nc"},
        {"backslash before backslash n", "<element TOKEN=\"T\"><ENGLISH>a\\\\nb</ENGLISH></element>", "T",
         LanguageEnglish, L"a\\\nb"},
        {"entities", "<element TOKEN=\"T\"><ENGLISH>a &amp; &lt;b&gt;</ENGLISH></element>", "T", LanguageEnglish,
         L"a & <b>"},
        {"two font sizes on two lines",
         "<element TOKEN=\"T\"><ENGLISH font=\"10 12\">one\\ntwo</ENGLISH></element>", "T", LanguageEnglish,
         L"<font size=\"10\">one</font><br><font size=\"12\">two</font>"},
        {"font on one line", "<element TOKEN=\"T\"><ENGLISH font=\"10 12\">one</ENGLISH></element>", "T",
         LanguageEnglish, L"<font size=\"10\">one</font>"},
        {"fewer sizes than lines reuse the last",
         "<element TOKEN=\"T\"><ENGLISH font=\"9\">a\\nb\\nc</ENGLISH></element>", "T", LanguageEnglish,
         L"<font size=\"9\">a</font><br><font size=\"9\">b</font><br><font size=\"9\">c</font>"},
        {"font on a trailing line break", "<element TOKEN=\"T\"><ENGLISH font=\"8 7\">a\\n</ENGLISH></element>", "T",
         LanguageEnglish, L"<font size=\"8\">a</font><br><font size=\"7\"></font>"},
        {"font on an empty text gives the token", "<element TOKEN=\"T\"><ENGLISH font=\"8\"></ENGLISH></element>",
         "T", LanguageEnglish, L"T"},
        {"font on one language only",
         "<element TOKEN=\"T\"><ENGLISH font=\"8\">a</ENGLISH><FRENCH>b</FRENCH></element>", "T", LanguageFrench,
         L"b"},
        {"font attribute name is exact", "<element TOKEN=\"T\"><ENGLISH Font=\"8\">a</ENGLISH></element>", "T",
         LanguageEnglish, L"a"},
        {"empty language element gives the token", "<element TOKEN=\"T\"><ENGLISH></ENGLISH></element>", "T",
         LanguageEnglish, L"T"},
        {"second element replaces all texts",
         "<element TOKEN=\"T\"><ENGLISH>one</ENGLISH><FRENCH>un</FRENCH></element>"
         "<element TOKEN=\"T\"><ENGLISH>two</ENGLISH></element>",
         "T", LanguageFrench, L"T"},
        {"second element's text wins",
         "<element TOKEN=\"T\"><ENGLISH>one</ENGLISH></element><element TOKEN=\"T\"><ENGLISH>two</ENGLISH></element>",
         "T", LanguageEnglish, L"two"},
        {"element without token adds nothing", "<element NAME=\"T\"><ENGLISH>Hello</ENGLISH></element>", "T",
         LanguageEnglish, L"T"},
        {"comments and notes ignored",
         "<!-- note --><element TOKEN=\"T\"><ENGLISH>a</ENGLISH><COMMENTS>why</COMMENTS></element>", "T",
         LanguageEnglish, L"a"},
        {"other attributes before the token", "<element id=\"3\" TOKEN=\"T\"><ENGLISH>a</ENGLISH></element>", "T",
         LanguageEnglish, L"a"},
        {"tokens compared byte for byte", "<element TOKEN=\"T\"><ENGLISH>a</ENGLISH></element>", "t",
         LanguageEnglish, L"t"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not once per case. Nearly every case uses the token
        // T, so without this the case whose element has no token would find the T of the case
        // before it.
        DestroyTranslationTable();
        // Ignored input is not an error: an unknown language element, or an element without a
        // token, still loads with success.
        EXPECT_EQ(OkLocalization, Load(Document(c.elements)));
        // The language is chosen after loading, so the load must have kept the texts of the other
        // languages too; the look-up then picks one by index.
        GetTranslationTable()->SetLanguage(c.language);
        EXPECT_EQ(std::wstring(c.text), GetTranslationTable()->Translate(c.token));
    }
}

// Calls the formatter directly, without a table, so no fixture is needed. It shows the stored form
// before it is widened for look-ups.
TEST(TranslationTextFormat, FontWrappingAndLineBreaks)
{
    const struct
    {
        const char* text;
        // An empty list of sizes means no wrapping: the two characters backslash and n become a
        // real line feed and nothing else changes. With sizes, a real feed splits lines just as
        // the two characters do, so "a\nb" with "3" gives two font blocks, the second reusing size
        // 3.
        const char* sizes;
        const char* formatted;
    } cases[] = {
        {"plain", "", "plain"},
        {"a\\nb", "", "a\nb"},
        {"", "10", ""},
        {"a\\nb", "10 12", "<font size=\"10\">a</font><br><font size=\"12\">b</font>"},
        {"a", "10 12", "<font size=\"10\">a</font>"},
        {"a\nb", "3", "<font size=\"3\">a</font><br><font size=\"3\">b</font>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.formatted, FormatTranslationText(c.text, c.sizes));
    }
}

TEST_F(TranslationTableTest, MalformedDocumentKeepsEarlierEntries)
{
    const std::string document =
        "<language>\n<element TOKEN=\"A\"><ENGLISH>a</ENGLISH></element>\n<element TOKEN=\"B\"></wrong>\n";
    const int32_t before = g_textGeneration;
    const ErrorCode result = Load(document);
    // Equality holds although the result carries a detail text and the constant does not, so
    // callers can compare codes whatever the message is.
    EXPECT_EQ(ErrLocalization, result);
    EXPECT_TRUE(result.IsFailure());
    // Must stop the test when there is no detail, since the next line dereferences the pointer.
    ASSERT_NE(nullptr, result.Detail());
    EXPECT_EQ("Failed to Parse (via mem buffer) - line:3, Error:mismatched tag", result.Detail()->Text());
    // With a detail, ToString puts it first and adds the text of the code in parentheses; without
    // one it gives the code's text alone.
    EXPECT_EQ("Failed to Parse (via mem buffer) - line:3, Error:mismatched tag (Localization Failed)",
              result.ToString());
    // The counter stays put on failure, even though A was added, so it cannot be used to notice
    // entries kept from a failed load.
    EXPECT_EQ(before, g_textGeneration);
    EXPECT_EQ(L"a", GetTranslationTable()->Translate("A"));
    // B has no text in the document, so its token comes back.
    EXPECT_EQ(L"B", GetTranslationTable()->Translate("B"));
}

TEST_F(TranslationTableTest, FailuresCarryTheLineOfTheError)
{
    const struct
    {
        const char* document;
        const char* detail;
    } cases[] = {
        {"", "Failed to Parse (via mem buffer) - line:1, Error:no element found"},
        {"<language>\n\n<element", "Failed to Parse (via mem buffer) - line:3, Error:unclosed token"},
        {"<language>\n<element TOKEN=\"A\">\n", "Failed to Parse (via mem buffer) - line:3, Error:no element found"},
    };
    // The table is kept between these cases, so they also show that each load starts counting
    // lines afresh and is not disturbed by the failure before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document);
        const ErrorCode result = Load(c.document);
        EXPECT_EQ(ErrLocalization, result);
        ASSERT_NE(nullptr, result.Detail());
        EXPECT_EQ(c.detail, result.Detail()->Text());
    }
}

TEST_F(TranslationTableTest, ReadsExactlyTheGivenLength)
{
    const std::string document = Document("<element TOKEN=\"T\"><ENGLISH>a</ENGLISH></element>");
    // The tail follows the document directly in memory. A parser that ran on to the terminating
    // null would meet an unclosed tag and fail.
    const std::string padded = document + "<garbage";
    EXPECT_EQ(OkLocalization, GetTranslationTable()->LoadTranslations(padded.data(), document.size()));
    EXPECT_EQ(L"a", GetTranslationTable()->Translate("T"));
    // The same buffer at its full length has to fail, which proves that the tail really is harmful
    // and that the size alone made the first load succeed.
    EXPECT_EQ(ErrLocalization, GetTranslationTable()->LoadTranslations(padded.data(), padded.size()));
}

TEST_F(TranslationTableTest, GenerationCountsLoadsAndLanguageChanges)
{
    // The counter is a global outside the table, so the test takes its present value and checks
    // differences from there.
    int32_t generation = g_textGeneration;
    // A document without elements still counts as a load.
    EXPECT_EQ(OkLocalization, Load(Document("")));
    EXPECT_EQ(++generation, g_textGeneration);
    GetTranslationTable()->SetLanguage(LanguageRussian);
    EXPECT_EQ(++generation, g_textGeneration);
    EXPECT_EQ(LanguageRussian, GetTranslationTable()->GetLanguage());
    // Choosing the language already in use counts again; the setter does not compare with the old
    // value.
    GetTranslationTable()->SetLanguage(LanguageRussian);
    EXPECT_EQ(++generation, g_textGeneration);
    // 7 is one past LanguageRussian at index 6. An index out of range is ignored: neither the
    // language nor the counter changes.
    for (int32_t outside : {-1, 7, 100})
    {
        GetTranslationTable()->SetLanguage(outside);
        EXPECT_EQ(generation, g_textGeneration);
        EXPECT_EQ(LanguageRussian, GetTranslationTable()->GetLanguage());
    }
    EXPECT_EQ(ErrLocalization, Load("<language>"));
    EXPECT_EQ(generation, g_textGeneration);
}

TEST_F(TranslationTableTest, LookUpsWithoutEntriesGiveTheToken)
{
    EXPECT_EQ(LanguageEnglish, GetTranslationTable()->GetLanguage());
    EXPECT_EQ(L"TXT_ERROR", GetTranslationTable()->Translate("TXT_ERROR"));
    // The fallback returns the token, so an empty token gives an empty text, with or without
    // entries in the table.
    EXPECT_EQ(L"", GetTranslationTable()->Translate(""));
    EXPECT_EQ(OkLocalization, Load(Document("<element TOKEN=\"T\"><ENGLISH>a</ENGLISH></element>")));
    EXPECT_EQ(L"", GetTranslationTable()->Translate(""));
    EXPECT_EQ(L"OTHER", GetTranslationTable()->Translate("OTHER"));
}

TEST_F(TranslationTableTest, DestroyForgetsTheTable)
{
    EXPECT_EQ(OkLocalization, Load(Document("<element TOKEN=\"T\"><ENGLISH>a</ENGLISH></element>")));
    GetTranslationTable()->SetLanguage(LanguageFrench);
    TranslationTable* first = GetTranslationTable();
    // Repeated calls give the same object until it is destroyed. After that the pointer dangles,
    // so the test looks at the new table's contents and does not compare addresses, which may be
    // reused.
    EXPECT_EQ(first, GetTranslationTable());
    DestroyTranslationTable();
    EXPECT_EQ(L"T", GetTranslationTable()->Translate("T"));
    // A new table starts in English; the French chosen above went with the old one.
    EXPECT_EQ(LanguageEnglish, GetTranslationTable()->GetLanguage());
}

TEST(TranslationResults, RegisteredTexts)
{
    // These constants carry no detail, so ToString gives the registered text without parentheses.
    EXPECT_EQ("Localization Success", OkLocalization.ToString());
    EXPECT_EQ("Localization Failed", ErrLocalization.ToString());
    EXPECT_TRUE(OkLocalization.IsSuccess());
    EXPECT_TRUE(ErrLocalization.IsFailure());
}
