// Host-name and build-number checks.
#include "bootstrap/InputChecks.h"

namespace {

// Accepts or rejects whole strings by looking at each character, without changing or resolving
// anything. IsHostName tries the bracketed form first and otherwise walks the text once, counting
// the length of the current label. The character helpers compare plain ASCII ranges, so the locale
// has no influence and accented letters are rejected.
constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxLabelLength = 63;

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHexDigit(char c)
{
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsLabelCharacter(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_';
}

bool IsBracketedIpv6(const std::string& text)
{
    // The shortest text that passes is "[::]". A colon is required as well, so "[1.2]" fails.
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    bool sawColon = false;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == ':') {
            sawColon = true;
        } else if (!IsHexDigit(c) && c != '.') {
            return false;
        }
    }
    return sawColon;
}

}  // namespace

bool IsHostName(const std::string& text)
{
    if (IsBracketedIpv6(text)) {
        return true;
    }
    if (text.empty() || text.size() > kMaxHostLength) {
        return false;
    }
    size_t labelLength = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            // A length of 0 catches a leading dot and "a..b". It is tested first, which also keeps
            // text[i - 1] from being read at i = 0.
            if (labelLength == 0 || text[i - 1] == '-') {
                return false;
            }
            labelLength = 0;
            continue;
        }
        if (!IsLabelCharacter(c) || (labelLength == 0 && c == '-')) {
            return false;
        }
        if (++labelLength > kMaxLabelLength) {
            return false;
        }
    }
    // The last label has no dot after it, so its end is checked here; "example.com." fails with
    // length 0.
    return labelLength > 0 && text.back() != '-';
}

bool IsBuildNumber(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!IsAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}
