// Tests of the string helpers: formatting limits, escaping, tokens, splitting, file names,
// conversions under the "C" locale, numbers and GUIDs.
#include "framework/core/Strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Tokens = std::vector<std::string>;
}

// The result holds at most 8191 characters, and longer output is cut without an error. The lengths
// lie closely around that limit and far beyond it, and 0 must give an empty string.
TEST(FormatString, CutsAt8191Bytes)
{
    const size_t lengths[] = {0, 1, 4096, 8190, 8191, 8192, 8193, 9000, 20000};
    for (size_t length : lengths)
    {
        std::string text(length, 'x');
        // Every 97th byte gets a letter that depends on its position ('a' at 0, 't' at 97, 'm' at
        // 194), so shifted text would not compare equal.
        for (size_t i = 0; i < length; i += 97)
            text[i] = static_cast<char>('a' + i % 26);
        const size_t kept = length < 8191 ? length : 8191;

        const std::string viaArgument = FormatString("%s", text.c_str());
        EXPECT_EQ(viaArgument.size(), kept) << length;
        EXPECT_EQ(viaArgument, text.substr(0, kept)) << length;

        // Here the long text is the format itself. It consists of letters only, so no conversion
        // looks for an argument.
        const std::string viaFormat = FormatString(text.c_str());
        EXPECT_EQ(viaFormat, text.substr(0, kept)) << length;

        // The limit applies to the whole output. The prefix takes 3 of the 8191 bytes, so a text
        // of 8190 bytes already loses its last 2.
        const std::string prefixed = FormatString("%d:%s", 42, text.c_str());
        EXPECT_EQ(prefixed, ("42:" + text).substr(0, 8191)) << length;
    }
}

// Widths pad on the left: 3.14159 under "%5.2f" becomes " 3.14". "%ls" takes a wide argument in a
// narrow format.
TEST(FormatString, PrintfConversions)
{
    EXPECT_EQ(FormatString("[%6d] [0x%08x] %s", 100, 0x1abu, "cat"), "[   100] [0x000001ab] cat");
    EXPECT_EQ(FormatString("%lld|%5.2f|%c|%%", 1234567890123LL, 3.14159, 'z'), "1234567890123| 3.14|z|%");
    EXPECT_EQ(FormatString("%ls", L"wide"), "wide");
    EXPECT_EQ(FormatString("%zu", static_cast<size_t>(77)), "77");
}

// The limit counts wide characters and not bytes: 8191 of them are kept, whatever their size in
// memory.
TEST(FormatWideString, CutsAt8191Characters)
{
    const size_t lengths[] = {0, 5, 8191, 8192, 9000};
    for (size_t length : lengths)
    {
        const std::wstring text(length, L'\x20AC');
        const size_t kept = length < 8191 ? length : 8191;
        const std::wstring result = FormatWideString(L"%ls", text.c_str());
        EXPECT_EQ(result.size(), kept) << length;
        EXPECT_EQ(result, text.substr(0, kept)) << length;
    }
    // "%hs" and "%ls" state the width of their argument, so the result does not depend on how a
    // plain "%s" is read in a wide format.
    EXPECT_EQ(FormatWideString(L"%d-%hs-%ls", 7, "narrow", L"wide"), L"7-narrow-wide");
}

// The text is read from the left, two signs at a time. In "%%%" the first two form a pair and
// stay, and the third is alone and gets doubled, which makes four. Text that is already escaped
// therefore does not grow when it is escaped again.
TEST(EscapePercentSigns, DoublesLoneSignsAndKeepsPairs)
{
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a%b", "a%%b"},
        {"a%%b", "a%%b"},
        {"50%", "50%%"},
        {"%", "%%"},
        {"%%", "%%"},
        {"%%%", "%%%%"},
        {"%%%%", "%%%%"},
        {"%d and %s", "%%d and %%s"},
        {"http://host/a%20b%", "http://host/a%%20b%%"},
        {"%%d%", "%%d%%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapePercentSigns(c.text), c.escaped) << c.text;
}

// Escaping followed by formatting gives the text back, and "%s%d%n" looks for no arguments. This
// holds for texts without a pair of signs: "a%%b" would come back as "a%b".
TEST(EscapePercentSigns, LoneSignsSurviveFormatting)
{
    const char* texts[] = {"100%", "a%b%c", "%s%d%n", "%", "x%20y%zz"};
    for (const char* text : texts)
        EXPECT_EQ(FormatString(EscapePercentSigns(text).c_str()), text) << text;
}

// A quote opens a quoted token at the start of a token only, so "ab'c d'" is split at the space.
// The same kind of quote must close it, and the other kind inside is plain text. What follows the
// closing quote starts a new token, as in "q" and "tail". Without a closing quote an empty token
// is added and the rest is dropped. A form feed does not separate words.
TEST(Tokenize, WithAndWithoutQuotes)
{
    const struct
    {
        const char* text;
        // Result with the second argument true, where quotes group words.
        Tokens quoted;
        // Result with the second argument false, where quotes are ordinary characters.
        Tokens plain;
    } cases[] = {
        {"", {}, {}},
        {" \t\r\n\v ", {}, {}},
        {"   -server 'two words' last", {"-server", "two words", "last"}, {"-server", "'two", "words'", "last"}},
        {"a \"b  c\" d", {"a", "b  c", "d"}, {"a", "\"b", "c\"", "d"}},
        {"a 'b c", {"a", ""}, {"a", "'b", "c"}},
        {"'unclosed", {""}, {"'unclosed"}},
        {"a '' b", {"a", "", "b"}, {"a", "''", "b"}},
        {"'x\"y' z", {"x\"y", "z"}, {"'x\"y'", "z"}},
        {"\"q\"tail", {"q", "tail"}, {"\"q\"tail"}},
        {"ab'c d' e", {"ab'c", "d'", "e"}, {"ab'c", "d'", "e"}},
        {"one\ttwo\nthree\r\vfour", {"one", "two", "three", "four"}, {"one", "two", "three", "four"}},
        {"@@BEGIN@@", {"@@BEGIN@@"}, {"@@BEGIN@@"}},
        {"word\f", {"word\f"}, {"word\f"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Tokenize(c.text, true), c.quoted) << c.text;
        EXPECT_EQ(Tokenize(c.text, false), c.plain) << c.text;
    }
}

TEST(Tokenize, StopsAtAZeroByte)
{
    // The length is given because construction from the literal alone would already stop at the
    // zero byte. The string holds all 7 bytes, so the cut seen here is made by Tokenize.
    const std::string text("a b\0c d", 7);
    EXPECT_EQ(Tokenize(text, false), (Tokens{"a", "b"}));
}

// Both functions return one token and store what follows it in the second argument. The separator
// after a word stays in that rest, as in " there". When nothing is found, the token and the rest
// are both empty; rest is set to "unchanged" beforehand to prove that it is overwritten.
TEST(NextWordAndQuotedToken, RestOfText)
{
    std::string rest = "unchanged";
    EXPECT_EQ(NextWord("  hi there", rest), "hi");
    EXPECT_EQ(rest, " there");
    EXPECT_EQ(NextWord("last", rest), "last");
    EXPECT_EQ(rest, "");
    rest = "unchanged";
    EXPECT_EQ(NextWord(" \t ", rest), "");
    EXPECT_EQ(rest, "");

    // Text in front of the first quote is skipped and lost: "x " appears neither in the token nor
    // in the rest.
    EXPECT_EQ(NextQuotedToken("x 'de f' g", rest), "de f");
    EXPECT_EQ(rest, " g");
    rest = "unchanged";
    EXPECT_EQ(NextQuotedToken("x 'open", rest), "");
    EXPECT_EQ(rest, "");
    rest = "unchanged";
    EXPECT_EQ(NextQuotedToken("no quotes", rest), "");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(NextQuotedToken("\"a'b\"", rest), "a'b");
    EXPECT_EQ(rest, "");

    // The same string may serve as input and as rest, which lets a caller consume a text in place.
    // The token must be taken before the rest overwrites its source.
    std::string same = "  first second";
    EXPECT_EQ(NextWord(same, same), "first");
    EXPECT_EQ(same, " second");
    same = "'q r' s";
    EXPECT_EQ(NextQuotedToken(same, same), "q r");
    EXPECT_EQ(same, " s");
}

// Form feeds are removed here, although Tokenize does not split at them. Spaces at the end stay,
// and a zero byte ends the text: of " ab\0cd" just "ab" is left.
TEST(TrimLeft, RemovesLeadingWhiteSpace)
{
    EXPECT_EQ(TrimLeft(" \t\n\r\v\fabc "), "abc ");
    EXPECT_EQ(TrimLeft("abc"), "abc");
    EXPECT_EQ(TrimLeft("   "), "");
    EXPECT_EQ(TrimLeft(std::string(" ab\0cd", 6)), "ab");
}

// An empty text gives no pieces. In the other rows n delimiters give n + 1 pieces, so delimiters
// at an end or side by side produce empty ones. The delimiter is matched as a whole string: "<>"
// does not split "a<b>c". Matches do not overlap, so "aaa" split at "aa" gives "" and "a".
TEST(Split, Pieces)
{
    const struct
    {
        const char* text;
        const char* delimiter;
        Tokens pieces;
    } cases[] = {
        {"", " ", {}},
        {"abc", " ", {"abc"}},
        {"a b", " ", {"a", "b"}},
        {"a  b", " ", {"a", "", "b"}},
        {"a ", " ", {"a", ""}},
        {" a", " ", {"", "a"}},
        {" ", " ", {"", ""}},
        {"a<>b<>", "<>", {"a", "b", ""}},
        {"a<b>c", "<>", {"a<b>c"}},
        {"l1\nl2\n\nl4", "\n", {"l1", "l2", "", "l4"}},
        {"aaa", "aa", {"", "a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, c.delimiter), c.pieces) << c.text;
}

// The search goes on behind the inserted text. Otherwise replacing "a" with "aa" would find its
// own output again and not end. For the same reason "aaaa" with "aa" to "a" gives "aa" and not
// "a". A line feed that already follows a carriage return is replaced like the others.
TEST(ReplaceAll, LeftToRightWithoutRescanning)
{
    const struct
    {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a\nb\n", "\n", "\r\n", "a\r\nb\r\n"},
        {"a\r\nb", "\n", "\r\n", "a\r\r\nb"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abab", "ab", "", ""},
        {"aaaa", "aa", "a", "aa"},
        {"x", "y", "z", "x"},
        {"", "a", "b", ""},
        {"one two", " ", "+", "one+two"},
    };
    for (const auto& c : cases)
    {
        // ReplaceAll changes its argument in place, so each row works on a copy.
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << c.text;
    }
    std::string text = "a b  c";
    ReplaceChar(text, ' ', '+');
    EXPECT_EQ(text, "a+b++c");
}

// The last dot decides, even when a slash comes after it: "dir.d/file" has the extension "d/file"
// and is stripped to "dir". The base name loses both the extension and the folders, with either
// kind of slash as separator, so "cache/sub/common.arc" becomes "common". A name that starts with
// its only dot has an empty base.
TEST(FileNames, ExtensionStripAndBase)
{
    const struct
    {
        const char* name;
        const char* extension;
        const char* stripped;
        const char* base;
    } cases[] = {
        {"file.txt", "txt", "file", "file"},
        {"file.", "", "file", "file"},
        {"file", "", "file", "file"},
        {"archive.tar.gz", "gz", "archive.tar", "archive.tar"},
        {"cache/sub/common.arc", "arc", "cache/sub/common", "common"},
        {"dir.d/file", "d/file", "dir", "dir"},
        {"c:\\games\\zor.exe", "exe", "c:\\games\\zor", "zor"},
        {"a\\b/c.x", "x", "a\\b/c", "c"},
        {".hidden", "hidden", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(StripExtension(c.name), c.stripped) << c.name;
        EXPECT_EQ(GetBaseName(c.name), c.base) << c.name;
    }
}

// Case changes cover the ASCII letters here; the byte 0xC9 stays as it is because the "C" locale
// knows no letter there. StartsWith respects case, unlike EqualsNoCase, and an empty prefix
// matches any text, even an empty one.
TEST(CaseAndComparison, CLocale)
{
    EXPECT_EQ(ToLower("ABCxyz09-\xC9"), "abcxyz09-\xC9");
    EXPECT_EQ(ToLowerChar('Q'), 'q');
    EXPECT_EQ(ToUpperWide(L"abc{-}09"), L"ABC{-}09");
    EXPECT_EQ(ToUpperWideChar(L'f'), L'F');
    EXPECT_TRUE(EqualsNoCase("Data.ARC", "data.arc"));
    EXPECT_FALSE(EqualsNoCase("data.arc", "data.arc "));

    const struct
    {
        const char* text;
        const char* prefix;
        bool starts;
    } cases[] = {
        {"-debug", "-de", true}, {"abc", "", true}, {"", "", true}, {"abc", "abc", true},
        {"ab", "abc", false},    {"xabc", "abc", false}, {"", "a", false}, {"Abc", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartsWith(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

// Bytes from 0x80 up become wide characters of the same value, and back again. A wide character
// above 0xFF has no byte and turns into one '?'. In both directions a zero ends the text, even
// when the string is longer.
TEST(Conversions, NarrowAndWideThroughTheCLocale)
{
    EXPECT_EQ(NarrowToWide(""), L"");
    EXPECT_EQ(NarrowToWide("plain text"), L"plain text");
    EXPECT_EQ(NarrowToWide("caf\xE9 \xFF"), L"caf\xE9 \xFF");
    EXPECT_EQ(NarrowToWide(std::string("ab\0cd", 5)), L"ab");

    EXPECT_EQ(WideToNarrow(L""), "");
    EXPECT_EQ(WideToNarrow(L"plain"), "plain");
    EXPECT_EQ(WideToNarrow(L"caf\xE9"), "caf\xE9");
    // The literal is split because 'b' is a hex digit and would be read as part of the escape.
    EXPECT_EQ(WideToNarrow(L"a\x0100" L"b"), "a?b");
    // The expected text is split so that its two question marks and the exclamation mark do not
    // form a trigraph.
    EXPECT_EQ(WideToNarrow(L"\x20AC 5 \x4E2D\x6587!"), "? 5 ?" "?!");
    EXPECT_EQ(WideToNarrow(std::wstring(L"ab\0cd", 5)), "ab");
}

// Rows run in both directions and cover sequences of one to four bytes. The four-byte row needs a
// surrogate pair, so a single character becomes two wide units.
TEST(Conversions, Utf8)
{
    const struct
    {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"", L""},
        {"plain/path.txt", L"plain/path.txt"},
        {"h\xC3\xA9llo", L"h\xE9llo"},
        {"\xE2\x82\xAC 10", L"\x20AC 10"},
        {"\xE4\xB8\xAD\xE6\x96\x87/\xD0\x96", L"\x4E2D\x6587/\x0416"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
}

// Parsing skips leading spaces, takes a sign and stops at the first character that does not fit,
// so "  -17xyz" gives -17. Without a digit to read the result is 0, which cannot be told from a
// real zero. Integers are read as decimal: "0x10" ends at the 'x' and gives 0.
TEST(Numbers, ParseAndPrint)
{
    const struct
    {
        const char* text;
        int32_t value;
    } ints[] = {
        {"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647},
        {"0x10", 0}, {"007", 7},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
    EXPECT_EQ(ParseIntWide(L" -33 rest"), -33);
    EXPECT_EQ(ParseIntWide(L"x"), 0);
    // The largest 32-bit value needs the unsigned function; it is beyond the range of int32_t.
    EXPECT_EQ(ParseUnsigned("4294967295"), 4294967295u);
    EXPECT_EQ(ParseUnsigned("12abc"), 12u);
    EXPECT_EQ(ParseUnsigned("none"), 0u);
    EXPECT_FLOAT_EQ(ParseFloat("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(ParseFloat(" -2.25e1"), -22.5f);
    EXPECT_FLOAT_EQ(ParseFloat("x1"), 0.0f);
    EXPECT_EQ(UnsignedToWide(0), L"0");
    EXPECT_EQ(UnsignedToWide(9), L"9");
    EXPECT_EQ(UnsignedToWide(1000), L"1000");
    EXPECT_EQ(UnsignedToWide(4294967295u), L"4294967295");
}

// Braces and hyphens are skipped wherever they stand, and letter case does not matter. 32 digits
// are needed: 31 give the zero GUID, one extra digit is ignored, and two extra give zero again.
TEST(ParseGuid, TextForms)
{
    // {1B6F8B21-B184-4AEB-B493-5EDDD6413E6B}
    GUID expected;
    expected.Data1 = 0x1B6F8B21;
    expected.Data2 = 0xB184;
    expected.Data3 = 0x4AEB;
    // The last eight bytes stand in the order of the text, while the three fields before them are
    // numbers whose bytes lie in the machine's order.
    const unsigned char tail[8] = {0xB4, 0x93, 0x5E, 0xDD, 0xD6, 0x41, 0x3E, 0x6B};
    memcpy(expected.Data4, tail, 8);
    GUID zero;
    memset(&zero, 0, sizeof(zero));
    GUID withInvalidDigits = expected;
    // A letter that is no hex digit still takes up a digit position and counts as 0, so a leading
    // 'Z' turns 0x1B6F8B21 into 0x0B6F8B21.
    withInvalidDigits.Data1 = 0x0B6F8B21;

    const struct
    {
        const wchar_t* text;
        GUID guid;
    } cases[] = {
        {L"{1B6F8B21-B184-4aeb-B493-5EDDD6413E6B}", expected},
        {L"1b6f8b21b1844aebb4935eddd6413e6b", expected},
        {L"--1B6F-8B21B184{4AEB}B4935EDDD6413E6B--", expected},
        {L"1B6F8B21B1844AEBB4935EDDD6413E6BF", expected},
        {L"{1B6F8B21-B184-4AEB-B493-5EDDD6413E6}", zero},
        {L"ZB6F8B21-B184-4AEB-B493-5EDDD6413E6B", withInvalidDigits},
        {L"1B6F8B21B1844AEBB4935EDDD6413E6", zero},
        {L"1B6F8B21B1844AEBB4935EDDD6413E6B00", zero},
        {L"", zero},
    };
    for (const auto& c : cases)
    {
        const GUID parsed = ParseGuid(c.text);
        // A GUID has no padding between its fields, so comparing its bytes compares its value. The
        // wide text goes through PrintToString because a narrow message stream does not print it
        // as text.
        EXPECT_EQ(memcmp(&c.guid, &parsed, sizeof(GUID)), 0) << ::testing::PrintToString(std::wstring(c.text));
    }
}

// The parsing tests above depend on these sets: the separators lack the form feed, which is why
// Tokenize keeps it in "word\f".
TEST(CharacterSets, Contents)
{
    EXPECT_EQ(std::string(g_wordSeparators), " \n\r\t\v");
    EXPECT_EQ(std::string(g_quoteCharacters), "\"'");
    EXPECT_EQ(std::wstring(g_hexDigitsWide), L"0123456789ABCDEF");
    EXPECT_EQ(std::string(g_urlEscapeCharacters), " ^&`{}|][\"<>\\+");
    // The escaped quote and backslash count as one character each, which makes 14.
    EXPECT_EQ(strlen(g_urlEscapeCharacters), 14u);
}
