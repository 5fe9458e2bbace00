// ReadIniString over the Windows profile functions.
#include "bootstrap/IniFile.h"

#include "framework/core/Strings.h"

#include <windows.h>

namespace {
// Reads one value by converting the names to wide text, asking Windows with an empty default and
// converting the answer back.
constexpr DWORD kIniValueBufferSize = 255;
}

bool ReadIniString(const std::string& section, const std::string& key, const std::string& path,
                   std::string& out)
{
    wchar_t buffer[kIniValueBufferSize] = {};
    DWORD length = GetPrivateProfileStringW(NarrowToWide(section).c_str(), NarrowToWide(key).c_str(),
                                            L"", buffer, kIniValueBufferSize,
                                            Utf8ToWide(path).c_str());
    // The empty default makes a missing key and an empty value look the same: both give length 0.
    if (length == 0) {
        return false;
    }
    out = WideToNarrow(std::wstring(buffer, length));
    return true;
}
