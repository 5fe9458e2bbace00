// String helpers: formatting, conversions, case, file names, tokens, numbers and GUIDs.
#include "framework/core/Strings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

// Offers stateless text helpers that mostly return new strings and report bad input through an
// empty or zero result instead of an error. Formatting runs through a fixed buffer, so output
// longer than kFormatBufferSize - 1 characters is cut. The UTF-8 conversions use the Windows calls
// and fall back to the C library ones, which depend on the current locale; WideToNarrow in turn
// falls back to converting single characters. Tokenize repeatedly takes one piece off the front of
// a working copy through NextWord or NextQuotedToken. ParseGuid builds on the upper-case and
// hex-digit helpers.
std::string FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    buffer[0] = '\0';
    vsnprintf(buffer, sizeof(buffer), format, args);
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

std::wstring FormatWideString(const wchar_t* format, ...)
{
    wchar_t buffer[kFormatBufferSize];
    buffer[0] = L'\0';
    va_list args;
    va_start(args, format);
    // The limit is in characters and not bytes, unlike the sizeof used for the narrow buffer.
    vswprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    buffer[kFormatBufferSize - 1] = L'\0';
    return std::wstring(buffer);
}

// Makes text usable as a printf format. A pair that is already doubled stays as it is, so a second
// pass changes nothing: "50%" becomes "50%%", "%d" becomes "%%d", and "50%%" is unchanged.
std::string EscapePercentSigns(const std::string& text)
{
    if (text.find('%') == std::string::npos)
        return text;
    std::string result;
    result.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c != '%')
        {
            result += c;
            ++i;
            continue;
        }
        result += "%%";
        // A lone percent sign at the end has been doubled by now and has no following character to
        // copy.
        if (i + 1 >= text.size())
            break;
        if (text[i + 1] != '%')
            result += text[i + 1];
        // Steps over the sign and the character after it, which was either copied or was the
        // second half of a pair.
        i += 2;
    }
    return result;
}

std::wstring NarrowToWide(const std::string& text)
{
    // The first pass only measures. The length excludes the terminating zero, hence the extra
    // place in the buffer below.
    const size_t length = mbstowcs(nullptr, text.c_str(), 0);
    if (length == static_cast<size_t>(-1))
        return std::wstring();
    std::wstring buffer(length + 1, L'\0');
    const size_t converted = mbstowcs(&buffer[0], text.c_str(), length + 1);
    if (converted == static_cast<size_t>(-1))
        return std::wstring();
    return std::wstring(buffer.c_str());
}

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // The length includes the terminating zero, so 1 means no characters and 0 means failure; both
    // go to the locale conversion.
    if (length < 2)
        return NarrowToWide(text);
    std::wstring buffer(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &buffer[0], length) < 2)
        return NarrowToWide(text);
    // Building from c_str() drops the terminating zero that the call wrote inside the string's
    // length.
    return std::wstring(buffer.c_str());
}

namespace
{
// Character by character through wctomb; a character that does not convert gives '?'.
std::string WideToNarrowEach(const std::wstring& text)
{
    std::string result;
    // MB_LEN_MAX is the most bytes one character can take in any supported locale, so wctomb
    // cannot overrun the array.
    char bytes[MB_LEN_MAX];
    for (const wchar_t* p = text.c_str(); *p; ++p)
    {
        const int count = wctomb(bytes, *p);
        if (count <= 0)
            result += '?';
        else
            result.append(bytes, static_cast<size_t>(count));
    }
    return result;
}
}

std::string WideToNarrow(const std::wstring& text)
{
    const size_t length = wcstombs(nullptr, text.c_str(), 0);
    // One character without a counterpart in the locale makes the whole call fail; converting one
    // at a time keeps the others.
    if (length == static_cast<size_t>(-1))
        return WideToNarrowEach(text);
    std::string buffer(length + 1, '\0');
    if (wcstombs(&buffer[0], text.c_str(), length + 1) == static_cast<size_t>(-1))
        return WideToNarrowEach(text);
    return std::string(buffer.c_str());
}

std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length < 2)
        return WideToNarrow(text);
    std::string buffer(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &buffer[0], length, nullptr, nullptr) < 2)
        return WideToNarrow(text);
    return std::string(buffer.c_str());
}

char ToLowerChar(char c)
{
    // The cast matters for bytes above 127: as a negative char they would be outside the range
    // tolower accepts.
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

std::string ToLower(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLowerChar(c);
    return result;
}

wchar_t ToUpperWideChar(wchar_t c)
{
    return static_cast<wchar_t>(towupper(c));
}

std::wstring ToUpperWide(const std::wstring& text)
{
    std::wstring result(text);
    for (wchar_t& c : result)
        c = ToUpperWideChar(c);
    return result;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return ToLower(a) == ToLower(b);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string GetExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // "setup.exe" gives "exe"; a name without a dot or with the dot at its end gives an empty
    // string.
    if (dot == std::string::npos || dot + 1 == name.size())
        return std::string();
    return name.substr(dot + 1);
}

std::string StripExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetBaseName(const std::string& path)
{
    const std::string stripped = StripExtension(path);
    size_t separator = stripped.rfind('/');
    // A backslash is looked for only when the path has no slash. "data/app.exe" gives "app".
    if (separator == std::string::npos)
        separator = stripped.rfind('\\');
    return separator == std::string::npos ? stripped : stripped.substr(separator + 1);
}

std::string TrimLeft(const std::string& text)
{
    const char* p = text.c_str();
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    return std::string(p);
}

std::string NextWord(const std::string& text, std::string& rest)
{
    const size_t start = text.find_first_not_of(g_wordSeparators);
    if (start == std::string::npos)
    {
        rest.clear();
        return std::string();
    }
    const size_t end = text.find_first_of(g_wordSeparators, start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The remainder is built before rest is changed, because Tokenize passes the same string as
    // text and rest. It still begins with the separator, which the next call skips.
    std::string remainder = end == std::string::npos ? std::string() : text.substr(end);
    rest.swap(remainder);
    return word;
}

std::string NextQuotedToken(const std::string& text, std::string& rest)
{
    const size_t open = text.find_first_of(g_quoteCharacters);
    // The closing quote must be the same character as the opening one, so a different quote
    // character may stand inside the token.
    const size_t close = open == std::string::npos ? std::string::npos : text.find(text[open], open + 1);
    if (close == std::string::npos)
    {
        // Without a complete pair nothing is left over, so in Tokenize an unclosed quote adds an
        // empty token and ends the loop.
        rest.clear();
        return std::string();
    }
    std::string token = text.substr(open + 1, close - open - 1);
    std::string remainder = text.substr(close + 1);
    rest.swap(remainder);
    return token;
}

std::vector<std::string> Tokenize(const std::string& text, bool allowQuotes)
{
    std::vector<std::string> tokens;
    std::string copy(text);
    while (!copy.empty())
    {
        copy = TrimLeft(copy);
        if (copy.empty())
            break;
        // copy[0] is not zero here, which matters because strchr would also match the terminating
        // zero. Either branch shortens copy, so the loop ends.
        if (allowQuotes && strchr(g_quoteCharacters, copy[0]))
            tokens.push_back(NextQuotedToken(copy, copy));
        else
            tokens.push_back(NextWord(copy, copy));
    }
    return tokens;
}

std::vector<std::string> Split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    size_t found = text.find(delimiter, start);
    while (found != std::string::npos)
    {
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
        found = text.find(delimiter, start);
    }
    // The piece after the last delimiter is added even when empty: with ",", the text "a,,b" gives
    // "a", "" and "b", and "a," gives "a" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would match at every position, and the loop would not end.
    if (from.empty())
        return;
    size_t position = text.find(from);
    while (position != std::string::npos)
    {
        text.replace(position, from.size(), to);
        // Continues behind the inserted text, so replacing "a" with "aa" does not find its own
        // output again.
        position = text.find(from, position + to.size());
    }
}

void ReplaceChar(std::string& text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
}

int32_t ParseInt(const std::string& text)
{
    // Reads a leading number and ignores what follows: "12px" gives 12, and text without a number
    // gives 0.
    return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

int32_t ParseIntWide(const std::wstring& text)
{
    return static_cast<int32_t>(wcstol(text.c_str(), nullptr, 10));
}

uint32_t ParseUnsigned(const std::string& text)
{
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
}

float ParseFloat(const std::string& text)
{
    float value = 0.0f;
    if (sscanf(text.c_str(), "%f", &value) != 1)
        return 0.0f;
    return value;
}

std::wstring UnsignedToWide(uint32_t value)
{
    std::wstring digits;
    // The body runs before the test, so 0 gives "0" and not an empty string. Digits come out
    // lowest first and are put in front: 305 yields 5, then 0, then 3.
    do
    {
        digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

namespace
{
uint8_t HexDigitValue(wchar_t c)
{
    for (uint8_t i = 0; i < 16; ++i)
        if (g_hexDigitsWide[i] == c)
            return i;
    // A character that is not in the table counts as the digit 0; ParseGuid does not stop at it.
    return 0;
}
}

GUID ParseGuid(const std::wstring& text)
{
    GUID guid;
    memset(&guid, 0, sizeof(guid));
    std::vector<uint8_t> bytes;
    bool havePending = false;
    uint8_t pending = 0;
    for (wchar_t c : ToUpperWide(text))
    {
        if (c == L'-' || c == L'{' || c == L'}')
            continue;
        const uint8_t value = HexDigitValue(c);
        if (!havePending)
        {
            // Two digits make one byte, the first in the high half: for "3F" pending is 0x30, and
            // or-ing in 0x0F gives 0x3F.
            pending = static_cast<uint8_t>(value << 4);
            havePending = true;
        }
        else
        {
            bytes.push_back(static_cast<uint8_t>(pending | value));
            havePending = false;
        }
    }
    // Text that does not give exactly 16 full bytes returns the all-zero GUID.
    if (bytes.size() != 16)
        return guid;
    // The first three fields are integers written highest byte first, so they are put together by
    // shifting: "00112233" gives 0x00112233. Data4 is a plain byte array and keeps the order of
    // the text.
    guid.Data1 = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                 (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}
