// Checks on a host name before it may be looked up; pure functions, any thread.
#pragma once

#include <string>

// A host name the resolver can be asked about: 1 to 253 characters in labels of 1 to 63.
bool IsLookupableHostName(const std::string& host);
