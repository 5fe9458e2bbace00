// JSON-line output of the driver.
#include "tools/logdriver/DriverOutput.h"

#include <windows.h>

#include <cstdio>

namespace {

// Formats the driver's results as JSON lines, with times counted from this tick value, which is
// taken during static initialisation.
const ULONGLONG g_start = GetTickCount64();

}  // namespace

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int64_t ElapsedMs()
{
    return static_cast<int64_t>(GetTickCount64() - g_start);
}

void Emit(const char* event, const std::string& fields)
{
    // The separator is left out with empty fields, since a trailing comma would be invalid JSON.
    printf("{\"t\": %lld, \"event\": \"%s\"%s%s}\n", static_cast<long long>(ElapsedMs()), event,
           fields.empty() ? "" : ", ", fields.c_str());
    fflush(stdout);
}
