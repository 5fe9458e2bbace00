// Canonical asset names and the path check for names that come from the asset server.
#include "framework/assets/AssetNames.h"

#include <cstring>

namespace {

// Turns asset names into one canonical spelling and decides whether such a name may become a local
// path. The folding runs through a 256-byte table, so the code that folds names and the code that
// borrows the raw table agree byte for byte. A name is normalised first and stripped of its mark
// second; the path check expects the stripped result, since it refuses colons and backslashes
// outright. Apart from the table, which is constant once built, the functions share no state.
struct CaseTable {
    uint8_t map[256];

    CaseTable()
    {
        // Starts as the identity, so bytes that get no mapping below, including those from 0x80
        // up, pass through unchanged.
        for (int i = 0; i < 256; ++i) {
            map[i] = uint8_t(i);
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            map[c] = uint8_t(c - 'A' + 'a');
        }
        map[uint8_t('\\')] = uint8_t('/');
    }
};

const CaseTable& Table()
{
    static const CaseTable table;
    return table;
}

bool IsDeviceName(const std::string& component)
{
    // Windows treats a device name with an extension as the device too, so the text before the
    // first dot decides: "nul.tar.gz" is tested as "nul".
    std::string base = component.substr(0, component.find('.'));
    // Trailing blanks do not hide a device either: "con .txt" gives "con " and then "con".
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    FoldAssetNameCase(base);
    static const char* const fixed[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* name : fixed) {
        if (base == name) {
            return true;
        }
    }
    // Exactly four characters: "com1" and "lpt9" match, while "com10" has five and is an ordinary
    // name.
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

bool IsSafeComponent(const std::string& component)
{
    // An empty component also yields npos here, so this one test refuses "", "." and "..".
    if (component.find_first_not_of('.') == std::string::npos) {
        return false;
    }
    return !IsDeviceName(component);
}

}  // namespace

const uint8_t* GetAssetNameCaseTable()
{
    return Table().map;
}

void FoldAssetNameCase(std::string& name)
{
    const uint8_t* table = GetAssetNameCaseTable();
    for (char& c : name) {
        c = char(table[uint8_t(c)]);
    }
}

bool IsSystemAssetName(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    return name[0] == '@' || (name.size() >= 4 && name.compare(0, 4, "sys:") == 0);
}

std::string StripAssetPrefix(const std::string& name)
{
    if (!name.empty() && name[0] == '@') {
        return name.substr(1);
    }
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

void NormaliseAssetName(std::string& name)
{
    // Must be read before the erase below, which removes the prefix it looks at. For example
    // "sys:Bin\A.dll" becomes "@bin/a.dll", and "x:Foo" becomes "foo".
    const bool system = IsSystemAssetName(name);
    if (name.empty() || name[0] != '@') {
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            name.erase(0, colon + 1);
            if (system) {
                name.insert(name.begin(), '@');
            }
        }
    }
    FoldAssetNameCase(name);
}

std::string GetAssetDigestName(const std::string& name)
{
    std::string canonical = name;
    NormaliseAssetName(canonical);
    return StripAssetPrefix(canonical);
}

bool IsSafeAssetPath(const std::string& digestName)
{
    if (digestName.empty() || digestName[0] == '/' || digestName.find(':') != std::string::npos) {
        return false;
    }
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // count as a control character.
    for (char c : digestName) {
        if (uint8_t(c) < 0x20 || c == '\\') {
            return false;
        }
    }
    size_t start = 0;
    while (true) {
        const size_t slash = digestName.find('/', start);
        const size_t end = slash == std::string::npos ? digestName.size() : slash;
        // A trailing slash leaves start at the end of the text, so the last component is empty and
        // the name is refused.
        if (!IsSafeComponent(digestName.substr(start, end - start))) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}
