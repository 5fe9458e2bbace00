// Stateless string helpers used by every thread: printf-style formatting, narrow/wide/UTF-8
// conversion, case folding, file-name pieces, tokenising, splitting and number/GUID parsing.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Word separators of NextWord: space, line feed, carriage return, TAB, vertical TAB.
inline constexpr char g_wordSeparators[] = " \n\r\t\v";
// Quote characters of NextQuotedToken.
inline constexpr char g_quoteCharacters[] = "\"'";
// Digit set of ParseGuid; a digit's value is its position.
inline constexpr wchar_t g_hexDigitsWide[] = L"0123456789ABCDEF";
// Characters the asset-server client writes as '%' and two hexadecimal digits in a path.
inline constexpr char g_urlEscapeCharacters[] = " ^&`{}|][\"<>\\+";

// Formatting limits: results are cut to one less than the buffer size.
inline constexpr size_t kFormatBufferSize = 8192;

// printf-style formatting; a result longer than 8191 bytes is cut to its first 8191.
std::string FormatString(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
// Wide printf-style formatting; at most 8191 characters.
std::wstring FormatWideString(const wchar_t* format, ...);
// A copy with every '%' doubled, so the text passes through a printf-style format unchanged.
std::string EscapePercentSigns(const std::string& text);

// Narrow text through the C library's current locale; ends at the first zero character.
std::wstring NarrowToWide(const std::string& text);
// UTF-8 to UTF-16; falls back to NarrowToWide when the conversion gives nothing.
std::wstring Utf8ToWide(const std::string& text);
// Wide text through the current locale; characters that do not convert become '?'.
std::string WideToNarrow(const std::wstring& text);
// UTF-16 to UTF-8; falls back to WideToNarrow when the conversion gives nothing.
std::string WideToUtf8(const std::wstring& text);

char ToLowerChar(char c);
std::string ToLower(const std::string& text);
wchar_t ToUpperWideChar(wchar_t c);
std::wstring ToUpperWide(const std::wstring& text);
bool EqualsNoCase(const std::string& a, const std::string& b);
bool StartsWith(const std::string& text, const std::string& prefix);

// The text after the last '.', or "" when there is none or it is the last character.
std::string GetExtension(const std::string& name);
// The text before the last '.', or the whole text.
std::string StripExtension(const std::string& name);
// StripExtension, then the part after the last '/' (or else the last backslash).
std::string GetBaseName(const std::string& path);

// A copy without leading white space, ending at the first zero byte.
std::string TrimLeft(const std::string& text);
// The first word of text; rest gets the text from the separator after it ("" at the end).
std::string NextWord(const std::string& text, std::string& rest);
// What lies between the first quote and the next quote of the same kind; rest gets the
// text after the closing quote. "" and an empty rest when either quote is missing.
std::string NextQuotedToken(const std::string& text, std::string& rest);
// Words of text; with allowQuotes a token that starts with a quote runs to its closing quote.
std::vector<std::string> Tokenize(const std::string& text, bool allowQuotes);
// Pieces between occurrences of a non-empty delimiter; the empty text gives no pieces.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter);
// Replaces every occurrence of a non-empty from, left to right, never rescanning inserted text.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
void ReplaceChar(std::string& text, char from, char to);

int32_t ParseInt(const std::string& text);
int32_t ParseIntWide(const std::wstring& text);
uint32_t ParseUnsigned(const std::string& text);
float ParseFloat(const std::string& text);
std::wstring UnsignedToWide(uint32_t value);
// 32 hexadecimal digits, with or without braces and hyphens; anything else gives all zero.
GUID ParseGuid(const std::wstring& text);
