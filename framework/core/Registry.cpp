// Registry readers and writer: value-to-text conversion over a bounded query buffer.
#include "framework/core/Registry.h"

#include "framework/core/Strings.h"

#include <cstring>

namespace
{
// Owner of one open registry key; closes it once.
class ScopedRegistryKey
{
public:
    ScopedRegistryKey() = default;
    ~ScopedRegistryKey() { Reset(); }
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    bool Open(HKEY root, const wchar_t* subKey, REGSAM access)
    {
        // An object opened a second time closes its earlier key first, so that handle is not
        // leaked.
        Reset();
        return RegOpenKeyExW(root, subKey, 0, access | kRegistryView, &m_key) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }
    void Reset()
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};
}

bool ReadRegistryString(const wchar_t* subKey, const wchar_t* valueName, std::wstring& out, HKEY root)
{
    ScopedRegistryKey key;
    if (!key.Open(root, subKey, KEY_READ))
        return false;

    BYTE data[kRegistryValueLimit] = {};
    DWORD type = REG_NONE;
    // In and out: the call receives the buffer's capacity and leaves the number of bytes stored.
    // Data longer than the buffer makes the query itself fail.
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key.Get(), valueName, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    if (size == 0 || size > sizeof(data))
        return false;

    switch (type)
    {
    case REG_SZ:
    case REG_EXPAND_SZ:
    {
        // The stored text need not end in a zero: take at most the characters returned.
        wchar_t chars[kRegistryValueLimit / sizeof(wchar_t)];
        // The size is in bytes, so the division drops an odd last byte: 7 bytes give 3 characters.
        const size_t count = size / sizeof(wchar_t);
        std::memcpy(chars, data, count * sizeof(wchar_t));
        size_t length = 0;
        while (length < count && chars[length] != L'\0')
            ++length;
        out.assign(chars, length);
        return true;
    }
    case REG_DWORD:
    {
        // Bytes missing from a short value stay zero.
        DWORD number = 0;
        // Copies four bytes whatever size was returned, which relies on the buffer having been
        // zeroed before the query.
        std::memcpy(&number, data, sizeof(number));
        out = UnsignedToWide(number);
        return true;
    }
    case REG_BINARY:
        // Only zero or non-zero survives: a 7 stored by WriteRegistryByte reads back as "1".
        out = data[0] != 0 ? L"1" : L"0";
        return true;
    default:
        return false;
    }
}

bool ReadRegistryBool(const wchar_t* subKey, const wchar_t* valueName, bool& out, HKEY root)
{
    std::wstring text;
    if (!ReadRegistryString(subKey, valueName, text, root))
        return false;
    // The comparison is with the text, so the stored type matters: a REG_DWORD of 2 becomes "2"
    // and gives false, while a REG_BINARY byte of 2 becomes "1" and gives true.
    out = text == L"1";
    return true;
}

bool ReadRegistryUInt(const wchar_t* subKey, const wchar_t* valueName, uint32_t& out, HKEY root)
{
    std::wstring text;
    if (!ReadRegistryString(subKey, valueName, text, root))
        return false;
    // Parsing stops at the first character that is no digit, so the string "12abc" gives 12.
    out = ParseUnsigned(WideToNarrow(text));
    return true;
}

bool WriteRegistryByte(const wchar_t* subKey, const wchar_t* valueName, uint8_t value, HKEY root, bool flush)
{
    ScopedRegistryKey key;
    // Asks only for the right to set values, so the call does not depend on read access to the
    // key.
    if (!key.Open(root, subKey, KEY_SET_VALUE))
        return false;
    const BYTE byte = value;
    if (RegSetValueExW(key.Get(), valueName, 0, REG_BINARY, &byte, 1) != ERROR_SUCCESS)
        return false;
    if (flush)
        RegFlushKey(key.Get());
    return true;
}
