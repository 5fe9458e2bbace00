// DirectX version checks over DxDiag and the VERSION library.
#include "bootstrap/DirectXVersion.h"

#include <dxdiag.h>
#include <oleauto.h>

#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>

namespace {

// Finds the installed DirectX version, first by asking the DxDiag COM provider and, if that fails,
// by comparing file versions in the system directory with a table. GetDirectXVersion runs the two
// routes in that order and hands out the result as a packed number, a text or both. COM must be
// initialised on the calling thread beforehand, or the provider cannot be created and the file
// route decides. The file route gets its reader as a function pointer, normally GetFileVersion,
// whose 64-bit layout matches the thresholds in the table.
constexpr GUID kDxDiagProviderClass = {0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
constexpr GUID kDxDiagProviderInterface = {0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
constexpr DWORD kDxDiagHeaderVersion = 111;

// Places the four parts as GetFileVersion does, so thresholds and file versions compare directly.
// Version(4, 9, 0, 134) is 0x0004000900000086.
constexpr uint64_t Version(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision)
{
    return (static_cast<uint64_t>(major) << 48) | (static_cast<uint64_t>(minor) << 32) |
           (static_cast<uint64_t>(build) << 16) | revision;
}

// A row of the file route: thresholds for major version 4 and 5 (0 when the row has one).
struct FileRow {
    const wchar_t* file;
    uint64_t threshold4;
    uint64_t threshold5;
    uint32_t major;
    uint32_t minor;
    // A space means that the version has no letter.
    wchar_t letter;
};

// The rows rise in DirectX version and the last match wins, so a new row must go in at its place
// in that order.
constexpr FileRow kFileRows[] = {
    {L"ddraw.dll", Version(4, 2, 0, 95), 0, 1, 0, L' '},
    {L"ddraw.dll", Version(4, 3, 0, 1096), 0, 2, 0, L' '},
    {L"ddraw.dll", Version(4, 4, 0, 68), 0, 3, 0, L' '},
    {L"d3drg8x.dll", Version(4, 4, 0, 70), 0, 3, 0, L'a'},
    {L"ddraw.dll", Version(4, 5, 0, 155), 0, 5, 0, L' '},
    {L"ddraw.dll", Version(4, 6, 0, 318), 0, 6, 0, L' '},
    {L"ddraw.dll", Version(4, 6, 0, 436), 0, 6, 1, L' '},
    {L"dplayx.dll", Version(4, 6, 3, 518), 0, 6, 1, L'a'},
    {L"ddraw.dll", Version(4, 7, 0, 700), 0, 7, 0, L' '},
    {L"dinput.dll", Version(4, 7, 0, 716), 0, 7, 0, L'a'},
    {L"ddraw.dll", Version(4, 8, 0, 400), Version(5, 1, 2258, 400), 8, 0, L' '},
    {L"d3d8.dll", Version(4, 8, 1, 881), Version(5, 1, 2600, 881), 8, 1, L' '},
    {L"d3d8.dll", Version(4, 8, 1, 901), Version(5, 1, 2600, 901), 8, 1, L'a'},
    {L"mpg2splt.ax", Version(6, 3, 1, 885), 0, 8, 1, L'b'},
    {L"dpnet.dll", Version(4, 9, 0, 134), Version(5, 2, 3677, 134), 8, 2, L' '},
};

// Releases a COM interface once.
template <typename Interface>
struct ComRelease {
    // Needs no null check, because unique_ptr calls its deleter only for a pointer that is not
    // null.
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease<Interface>>;

// Ties VariantClear to the scope, so a string that GetProp stored is freed on every return path.
struct VariantValue {
    VARIANT value;
    VariantValue() { VariantInit(&value); }
    ~VariantValue() { VariantClear(&value); }
};

bool ReadUnsigned(IDxDiagContainer* container, const wchar_t* name, uint32_t& out)
{
    VariantValue property;
    // The type is checked before the union is read, since ulVal has a meaning only for VT_UI4.
    if (FAILED(container->GetProp(name, &property.value)) || property.value.vt != VT_UI4) {
        return false;
    }
    out = property.value.ulVal;
    return true;
}

// Takes the first character of a string property. A missing or empty string counts as a failure,
// which makes the whole DxDiag route fail.
bool ReadLetter(IDxDiagContainer* container, const wchar_t* name, wchar_t& out)
{
    VariantValue property;
    if (FAILED(container->GetProp(name, &property.value)) || property.value.vt != VT_BSTR ||
        property.value.bstrVal == nullptr || property.value.bstrVal[0] == L'\0') {
        return false;
    }
    out = property.value.bstrVal[0];
    return true;
}

}  // namespace

uint32_t PackDirectXVersion(uint32_t major, uint32_t minor, wchar_t letter)
{
    wchar_t lower = static_cast<wchar_t>(towlower(letter));
    // The letter 'c' gives 3, so 9.0c packs to 9 * 65536 + 0 * 256 + 3 = 0x90003. Minor must stay
    // below 256 or it would run into the major part.
    uint32_t index = lower >= L'a' && lower <= L'z' ? static_cast<uint32_t>(lower - L'a' + 1) : 0;
    return major * 65536 + minor * 256 + index;
}

HRESULT GetDirectXVersion(uint32_t* packed, wchar_t* text, size_t capacity)
{
    // Both outputs are cleared before the search, so a failure leaves 0 and an empty text.
    if (packed != nullptr) {
        *packed = 0;
    }
    if (text != nullptr && capacity > 0) {
        text[0] = L'\0';
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    wchar_t letter = L' ';
    // The file route runs only when DxDiag failed, and it sets all three values afresh.
    if (FAILED(GetDirectXVersionFromDxDiag(major, minor, letter)) &&
        FAILED(GetDirectXVersionFromFiles(major, minor, letter))) {
        return E_FAIL;
    }
    letter = static_cast<wchar_t>(towlower(letter));
    if (packed != nullptr) {
        *packed = PackDirectXVersion(major, minor, letter);
    }
    if (text != nullptr && capacity > 0) {
        // The space is only a marker, so it is left out of the text: "8.0", but "8.1a".
        if (letter == L' ') {
            swprintf(text, capacity, L"%u.%u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
        } else {
            swprintf(text, capacity, L"%u.%u%lc", static_cast<unsigned>(major), static_cast<unsigned>(minor), letter);
        }
    }
    return S_OK;
}

HRESULT GetDirectXVersionFromDxDiag(uint32_t& major, uint32_t& minor, wchar_t& letter)
{
    IDxDiagProvider* rawProvider = nullptr;
    HRESULT result = CoCreateInstance(kDxDiagProviderClass, nullptr, CLSCTX_INPROC_SERVER, kDxDiagProviderInterface,
                                      reinterpret_cast<void**>(&rawProvider));
    if (FAILED(result) || rawProvider == nullptr) {
        // A success code with a null pointer must not be passed on as success, so E_FAIL takes its
        // place.
        return FAILED(result) ? result : E_FAIL;
    }
    // The owning pointers are declared in the order provider, root, system and destroyed in
    // reverse, so each container is released before the object it came from.
    ComPointer<IDxDiagProvider> provider(rawProvider);
    DXDIAG_INIT_PARAMS parameters = {};
    // The size and header version tell the provider which structure layout the caller was built
    // with, so they must be set before Initialize.
    parameters.dwSize = sizeof(parameters);
    parameters.dwDxDiagHeaderVersion = kDxDiagHeaderVersion;
    parameters.bAllowWHQLChecks = FALSE;
    result = provider->Initialize(&parameters);
    if (FAILED(result)) {
        return result;
    }
    IDxDiagContainer* rawRoot = nullptr;
    result = provider->GetRootContainer(&rawRoot);
    if (FAILED(result) || rawRoot == nullptr) {
        return FAILED(result) ? result : E_FAIL;
    }
    ComPointer<IDxDiagContainer> root(rawRoot);
    IDxDiagContainer* rawSystem = nullptr;
    result = root->GetChildContainer(L"DxDiag_SystemInfo", &rawSystem);
    if (FAILED(result) || rawSystem == nullptr) {
        return FAILED(result) ? result : E_FAIL;
    }
    ComPointer<IDxDiagContainer> system(rawSystem);
    // Read into locals first, so the caller's values change only when all three properties could
    // be read.
    uint32_t readMajor = 0;
    uint32_t readMinor = 0;
    wchar_t readLetter = L' ';
    if (!ReadUnsigned(system.get(), L"dwDirectXVersionMajor", readMajor) ||
        !ReadUnsigned(system.get(), L"dwDirectXVersionMinor", readMinor) ||
        !ReadLetter(system.get(), L"szDirectXVersionLetter", readLetter)) {
        return E_FAIL;
    }
    major = readMajor;
    minor = readMinor;
    letter = readLetter;
    return S_OK;
}

void DirectXVersionFromFiles(FileVersionReader reader, const wchar_t* systemDirectory, uint32_t& major,
                             uint32_t& minor, wchar_t& letter)
{
    major = 0;
    minor = 0;
    letter = L' ';
    const std::wstring folder = std::wstring(systemDirectory) + L"\\";
    // There is no early exit: each later match replaces an earlier one. A file that cannot be read
    // is skipped and does not end the search.
    for (const FileRow& row : kFileRows) {
        uint64_t version = 0;
        if (FAILED(reader((folder + row.file).c_str(), &version))) {
            continue;
        }
        uint16_t fileMajor = static_cast<uint16_t>(version >> 48);
        // A row with both thresholds uses the one for the file's major version and matches no
        // major version but 4 and 5. A ddraw.dll of version 6.0 therefore still matches the 7.0
        // row, whose threshold5 is 0, but not the 8.0 row.
        uint64_t threshold = row.threshold5 == 0 || fileMajor == 4 ? row.threshold4
                             : fileMajor == 5                       ? row.threshold5
                                                                    : 0;
        if (threshold != 0 && CompareFileVersion(version, threshold) >= 0) {
            major = row.major;
            minor = row.minor;
            letter = row.letter;
        }
    }
    uint64_t version = 0;
    // Only success counts here, not the number read: a d3d9.dll with a readable version overrides
    // whatever the table found.
    if (SUCCEEDED(reader((folder + L"d3d9.dll").c_str(), &version))) {
        major = 9;
        minor = 0;
        letter = L' ';
    }
}

HRESULT GetDirectXVersionFromFiles(uint32_t& major, uint32_t& minor, wchar_t& letter)
{
    wchar_t system[MAX_PATH] = L"";
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small, so in
    // neither case is the buffer used as a path.
    if (length == 0 || length >= MAX_PATH) {
        system[0] = L'\0';
    }
    DirectXVersionFromFiles(&GetFileVersion, system, major, minor, letter);
    return S_OK;
}

HRESULT GetFileVersion(const wchar_t* path, uint64_t* version)
{
    if (path == nullptr || version == nullptr) {
        return E_INVALIDARG;
    }
    *version = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    // A size of 0 means a missing file as well as one without a version resource.
    if (size == 0) {
        return E_FAIL;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) {
        return E_OUTOFMEMORY;
    }
    // VerQueryValueW points this into block, so block must live until the version has been copied
    // out.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(path, 0, size, block.get()) ||
        !VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return E_FAIL;
    }
    *version = (static_cast<uint64_t>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
    return S_OK;
}

// Compares major and minor first, then build and revision. The halves are unsigned, so a part of
// 0x8000 or more does not turn negative.
int CompareFileVersion(uint64_t a, uint64_t b)
{
    uint32_t highA = static_cast<uint32_t>(a >> 32);
    uint32_t highB = static_cast<uint32_t>(b >> 32);
    if (highA != highB) {
        return highA > highB ? 1 : -1;
    }
    uint32_t lowA = static_cast<uint32_t>(a);
    uint32_t lowB = static_cast<uint32_t>(b);
    return lowA > lowB ? 1 : lowA < lowB ? -1 : 0;
}
