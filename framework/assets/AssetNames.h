// Asset names: the case table, the canonical form every digest, address and look-up uses, the
// system-file mark, and the check that a name may become a local path. The table is built
// during static initialisation and only read afterwards; every function may run on any thread.
#pragma once

#include <cstdint>
#include <string>

// 256 bytes: 'A' to 'Z' to lower case, '\' to '/', every other byte unchanged.
const uint8_t* GetAssetNameCaseTable();
// Maps every byte of name through the case table, in place.
void FoldAssetNameCase(std::string& name);
// Starts with '@', or with exactly "sys:".
bool IsSystemAssetName(const std::string& name);
// Drops a leading '@', else everything up to and including the first ':'.
std::string StripAssetPrefix(const std::string& name);
// "sys:" becomes '@', another prefix up to the first ':' goes, then the case is folded.
void NormaliseAssetName(std::string& name);
// StripAssetPrefix of the canonical form: the text hashed, looked up and put in addresses.
std::string GetAssetDigestName(const std::string& name);
// True when a digest name can become a path below the install folder that Windows opens as
// written: not empty, no leading '/', no ':', no byte below 0x20, no '\', no component that is
// empty, ends in '.' or ' ', holds one of <>"|?*, names a device or has the shape of a short
// alias.
bool IsSafeAssetPath(const std::string& digestName);
