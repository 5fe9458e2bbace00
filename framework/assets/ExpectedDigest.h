// Whether a digest just computed for a download is the one to install: it is known good, or
// it equals the server's digest, or the server gives none and the file is data. A program or
// library (".exe", ".dll") always needs a known or given digest, since the launcher runs or
// loads it. Any thread.
#pragma once

#include "framework/assets/Hash16.h"

#include <set>
#include <string>

// True when known holds digest or the server's non-zero digest for the digest name equals it;
// without a digest from the server (whatever the known set holds), true unless the name is a
// program or library. A given digest that differs is refused.
bool IsExpectedDigest(const std::string& digestName, bool system, const Hash16& digest,
                      const std::set<Hash16>& known);
// The digest name ends in ".exe" or ".dll", in any case and before any trailing dots or blanks.
bool IsExecutableAssetName(const std::string& digestName);
