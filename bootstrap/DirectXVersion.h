// The DirectX version through the diagnostics provider, or else through the versions of the
// DirectX files in the system directory; and file versions. Main thread (COM initialised).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The lowest accepted version, 9.0c.
inline constexpr uint32_t kMinimumDirectXVersion = 0x90003;

// major * 65536 + minor * 256 + letter index (1 for 'a' to 26 for 'z', 0 for none or a space).
uint32_t PackDirectXVersion(uint32_t major, uint32_t minor, wchar_t letter);
// Either output may be null; the text is cut to the capacity.
HRESULT GetDirectXVersion(uint32_t* packed, wchar_t* text, size_t capacity);
HRESULT GetDirectXVersionFromDxDiag(uint32_t& major, uint32_t& minor, wchar_t& letter);
// Always S_OK; 0.0 without a letter when no file matched.
HRESULT GetDirectXVersionFromFiles(uint32_t& major, uint32_t& minor, wchar_t& letter);
// The file version of a version resource, major and minor in the high half.
HRESULT GetFileVersion(const wchar_t* path, uint64_t* version);
// 1, 0 or -1 as a is greater than, equal to or less than b.
int CompareFileVersion(uint64_t a, uint64_t b);
// The version of a file in the system directory, given a reader of file versions.
using FileVersionReader = HRESULT (*)(const wchar_t* path, uint64_t* version);
// The file route over a reader of file versions, so the table can be tested without the files.
void DirectXVersionFromFiles(FileVersionReader reader, const wchar_t* systemDirectory, uint32_t& major,
                             uint32_t& minor, wchar_t& letter);
