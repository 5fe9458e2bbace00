// Client environment readers against the registry (hood, acquisition source and class, unique
// id, user number) and the platform probe with the real and a replaced export look-up.
#include "RegistryFixture.h"

#include "framework/core/ClientEnvironment.h"

#include <cstring>
#include <string>

namespace
{
RegistryFixtureValue Text(const wchar_t* text)
{
    return WideValue(REG_SZ, text);
}
}

class ClientEnvironmentStore : public ZorKeyTest
{
protected:
    // Clears the key first, so that no value from the previous case can answer for this one. With
    // present false nothing is stored and the value argument is ignored.
    void Prepare(const wchar_t* valueName, bool present, const RegistryFixtureValue& value)
    {
        RemoveKey();
        if (present)
            Store(valueName, value);
    }
};

// Only the exact upper-case words "FR" and "IT" select hoods 2 and 3. A missing value, another
// word, other case or a trailing blank gives 1, and so does a dword 2: the number is not taken as
// the hood itself.
TEST_F(ClientEnvironmentStore, HoodIsTheExactWord)
{
    const struct
    {
        const char* name;
        bool present;
        RegistryFixtureValue value;
        int32_t hood;
    } cases[] = {
        {"missing", false, {}, 1},
        {"FR", true, Text(L"FR"), 2},
        {"IT", true, Text(L"IT"), 3},
        {"FR without terminator", true, WideValue(REG_SZ, L"FR", false), 2},
        {"IT as expandable text", true, WideValue(REG_EXPAND_SZ, L"IT"), 3},
        {"lower-case fr", true, Text(L"fr"), 1},
        {"mixed-case Fr", true, Text(L"Fr"), 1},
        {"FR and a blank", true, Text(L"FR "), 1},
        {"dword 2", true, DwordValue(2), 1},
        {"other word", true, Text(L"UK"), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepare(L"Hood", c.present, c.value);
        EXPECT_EQ(c.hood, ReadHood());
    }
}

// The class depends on how the source text begins, with case respected: "D" gives 1, "NET" 2, "GK"
// 3 and the rest 0. "DNET" is 1 because it starts with D, and "XNET" is 0 because NET must come
// first.
TEST_F(ClientEnvironmentStore, AcquisitionClassByPrefix)
{
    // Each row checks the source text and the class read from the same stored value. A missing
    // value reads as "0" and a dword 5 as "5", both class 0. The last row expects "?" for a
    // Cyrillic letter, so it needs a code page without that letter; the prefix still gives class
    // 2.
    const struct
    {
        const char* name;
        bool present;
        RegistryFixtureValue value;
        const char* source;
        int32_t acquisitionClass;
    } cases[] = {
        {"missing", false, {}, "0", 0},
        {"D alone", true, Text(L"D"), "D", 1},
        {"D and more", true, Text(L"Download42"), "Download42", 1},
        {"NET and more", true, Text(L"NETshop"), "NETshop", 2},
        {"GK and more", true, Text(L"GK-7"), "GK-7", 3},
        {"lower-case d", true, Text(L"download"), "download", 0},
        {"lower-case net", true, Text(L"netshop"), "netshop", 0},
        {"NET later", true, Text(L"XNET"), "XNET", 0},
        {"D before NET", true, Text(L"DNET"), "DNET", 1},
        {"dword", true, DwordValue(5), "5", 0},
        {"character beyond the locale", true, Text(L"NET\x0416"), "NET?", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepare(L"AcquisitionSource", c.present, c.value);
        EXPECT_EQ(c.source, ReadAcquisitionSource());
        EXPECT_EQ(c.acquisitionClass, ReadAcquisitionClass());
    }
}

TEST_F(ClientEnvironmentStore, UniqueIdFromGuidText)
{
    // The first three fields are numbers and the last eight are bytes in written order, so the
    // text's "1234-56789ABCDEF0" becomes 0x12, 0x34, 0x56 and so on. Text that doesn't parse, even
    // by one missing digit, must give the all-zero id.
    const GUID expected = {0x12345678, 0x9ABC, 0xDEF0, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    const GUID zero = {};
    const struct
    {
        const char* name;
        bool present;
        RegistryFixtureValue value;
        GUID id;
    } cases[] = {
        {"missing", false, {}, zero},
        {"braces and hyphens", true, Text(L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"), expected},
        {"lower case bare digits", true, Text(L"123456789abcdef0123456789abcdef0"), expected},
        {"not a guid", true, Text(L"hello"), zero},
        {"31 digits", true, Text(L"123456789abcdef0123456789abcdef"), zero},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepare(L"UniqueId", c.present, c.value);
        const GUID id = ReadUniqueId();
        // A GUID is 16 bytes without padding, so comparing the raw bytes compares the fields
        // exactly.
        EXPECT_EQ(0, std::memcmp(&c.id, &id, sizeof(GUID)));
    }
}

// Reading stops at the first character that isn't a digit, so "123abc" gives 123. Text with no
// leading digits gives 0, the same as a missing value, and a dword 77 gives 77.
TEST_F(ClientEnvironmentStore, UserNumberFromLeadingDigits)
{
    const struct
    {
        const char* name;
        bool present;
        RegistryFixtureValue value;
        uint32_t number;
    } cases[] = {
        {"missing", false, {}, 0},
        {"digits", true, Text(L"4711"), 4711},
        {"digits then letters", true, Text(L"123abc"), 123},
        {"letters", true, Text(L"abc"), 0},
        {"dword", true, DwordValue(77), 77},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepare(L"User", c.present, c.value);
        EXPECT_EQ(c.number, ReadUserNumber());
    }
}

namespace
{
// The look-up is passed as a plain function pointer that can't carry state, so the two
// replacements below leave their last arguments here for the test to check.
HMODULE g_askedModule = nullptr;
std::string g_askedName;

// Stands in for the wrapper's marker export.
INT_PTR WINAPI Marker()
{
    return 1;
}

// Answers with an address that isn't null whatever name is asked for, so the marker counts as
// found.
FARPROC WINAPI MarkerPresent(HMODULE module, LPCSTR name)
{
    g_askedModule = module;
    g_askedName = name;
    return &Marker;
}

FARPROC WINAPI MarkerAbsent(HMODULE module, LPCSTR name)
{
    g_askedModule = module;
    g_askedName = name;
    return nullptr;
}
}

// A found marker outranks the plugin flag: both marker rows expect PlatformMacWrapper. Only
// without it does the flag choose between PlatformWindows and PlatformWindowsPlugin.
TEST(PlatformProbe, WrapperMarkerDecidesThePlatform)
{
    const struct
    {
        const char* name;
        bool plugin;
        ClientEnvironment::ExportLookup lookup;
        int32_t platform;
    } cases[] = {
        {"plain Windows", false, &GetProcAddress, PlatformWindows},
        {"plain Windows plugin", true, &GetProcAddress, PlatformWindowsPlugin},
        {"marker present", false, &MarkerPresent, PlatformMacWrapper},
        {"marker present, plugin", true, &MarkerPresent, PlatformMacWrapper},
        {"marker absent", false, &MarkerAbsent, PlatformWindows},
        {"marker absent, plugin", true, &MarkerAbsent, PlatformWindowsPlugin},
    };
    ClientEnvironment& environment = GetClientEnvironment();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_askedModule = nullptr;
        g_askedName.clear();
        // Neighbouring rows can expect the same platform, as the two marker rows do. Without this
        // reset the second would pass even if DetectPlatform left the field alone.
        environment.platform = -1;
        environment.DetectPlatform(c.plugin, c.lookup);
        EXPECT_EQ(c.platform, environment.platform);
        // The real GetProcAddress records nothing, so the module and name can be checked only for
        // the replacements.
        if (c.lookup != &GetProcAddress)
        {
            EXPECT_EQ(GetModuleHandleW(L"ntdll.dll"), g_askedModule);
            EXPECT_EQ("IsTransgaming", g_askedName);
        }
    }
    // Shows that the module comparison above was against a real handle and not null with null.
    EXPECT_NE(nullptr, GetModuleHandleW(L"ntdll.dll"));
    // The record is shared by the whole program, so the last case's platform must not reach later
    // tests.
    environment.platform = PlatformWindows;
}
