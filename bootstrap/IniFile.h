// Reading one value of the settings file "zor.ini"; stateless, main thread.
#pragma once

#include <string>

// GetPrivateProfileStringW into 255 wide characters (a value is cut to 254) from the file at
// path (UTF-8, as the file layer gives directories). False, with out unchanged, when the
// section or key is missing or the value is empty; otherwise out is the value in narrow text
// (current-locale conversion).
bool ReadIniString(const std::string& section, const std::string& key, const std::string& path,
                   std::string& out);
