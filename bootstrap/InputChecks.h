// Checks of values that come from the command line or the settings file before they reach a
// command line or an address; pure functions, any thread.
#pragma once

#include <string>

// A host name (letters, digits, '-', '_' in dot-separated labels of 1 to 63 characters, at most
// 253 in all) or an IPv6 address in brackets. Nothing that could carry a blank, a quote, a
// slash, a colon or a leading '-' passes.
bool IsHostName(const std::string& text);

// One or more decimal digits and nothing else.
bool IsBuildNumber(const std::string& text);
