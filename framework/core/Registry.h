// Readers and the one-byte writer of registry values; each call opens and closes its own key,
// keeps no state, and may run on any thread (the launcher uses the main and the UI thread).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The launcher's key under HKEY_LOCAL_MACHINE; it is never created by the launcher.
inline constexpr wchar_t kZorRegistryKey[] = L"Software\\ZOR";

// Keys are opened in the 32-bit view: the launcher is a 32-bit program, and on 64-bit Windows its
// 64-bit test build must read and write the same values (ignored by 32-bit Windows).
inline constexpr REGSAM kRegistryView = KEY_WOW64_32KEY;

// Largest value data that is read, in bytes; longer or empty values are not read.
inline constexpr DWORD kRegistryValueLimit = 1024;

// A value as text: REG_SZ and REG_EXPAND_SZ as stored (up to the first zero, never beyond the
// returned data, references not expanded), REG_DWORD as unsigned decimal, REG_BINARY as "1"
// or "0" from its first byte. False for a missing key or value, another type, empty data or
// data over the limit; out is then untouched.
bool ReadRegistryString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& out, HKEY root);
// Whether the value was read; out is true exactly when its text is "1".
bool ReadRegistryBool(const wchar_t* subKey, const wchar_t* valueName, bool& out, HKEY root);
// Whether the value was read; out gets the leading decimal digits of its text (0 when none).
bool ReadRegistryUInt(const wchar_t* subKey, const wchar_t* valueName, uint32_t& out, HKEY root);
// Sets a one-byte REG_BINARY value in an existing key (never creates it); flushes the key
// when asked and the set succeeded. True when the set succeeded.
bool WriteRegistryByte(const wchar_t* subKey, const wchar_t* valueName, uint8_t value, HKEY root, bool flush);
