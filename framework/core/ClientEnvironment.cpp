// The client environment record, its platform probe and the registry readers of hood,
// acquisition source and installation identity.
#include "framework/core/ClientEnvironment.h"

#include "framework/core/Registry.h"
#include "framework/core/Strings.h"

namespace
{
// Owner of one loaded library; frees it once.
class ScopedLibrary
{
public:
    explicit ScopedLibrary(HMODULE module) : m_module(module) {}
    ~ScopedLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    // A copy would free the same module a second time.
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

ClientEnvironment g_clientEnvironment;
bool g_hoodRead = false;
}

void ClientEnvironment::DetectPlatform(bool plugin, ExportLookup lookup)
{
    platform = plugin ? PlatformWindowsPlugin : PlatformWindows;
    ScopedLibrary ntdll(LoadLibraryW(L"ntdll.dll"));
    // Tested last, so the marker wins over the plugin value too; the library reference is dropped
    // when ntdll leaves scope.
    if (ntdll.Get() && lookup(ntdll.Get(), kMacWrapperMarkerExport))
        platform = PlatformMacWrapper;
}

ClientEnvironment& GetClientEnvironment()
{
    if (!g_hoodRead)
    {
        // Set before the read, so the registry is asked once even when the value is absent. The
        // flag has no lock, so the first call belongs to start-up on the main thread.
        g_hoodRead = true;
        g_clientEnvironment.hood = ReadHood();
    }
    return g_clientEnvironment;
}

int32_t ReadHood()
{
    std::wstring text;
    if (!ReadRegistryString(kZorRegistryKey, L"Hood", text, HKEY_LOCAL_MACHINE))
        return HoodDefault;
    if (text == L"FR")
        return HoodFrench;
    if (text == L"IT")
        return HoodItalian;
    return HoodDefault;
}

std::string ReadAcquisitionSource()
{
    std::wstring text;
    if (!ReadRegistryString(kZorRegistryKey, L"AcquisitionSource", text, HKEY_LOCAL_MACHINE))
        return "0";
    return WideToNarrow(text);
}

int32_t ReadAcquisitionClass()
{
    const std::string source = ReadAcquisitionSource();
    // The prefixes begin with different letters, so the order of the tests does not matter: "DNET"
    // gives 1, "NETD" gives 2, and the fallback "0" matches none and gives 0.
    if (StartsWith(source, "D"))
        return 1;
    if (StartsWith(source, "NET"))
        return 2;
    if (StartsWith(source, "GK"))
        return 3;
    return 0;
}

GUID ReadUniqueId()
{
    GUID id = {};
    std::wstring text;
    // id is already all zero, so an absent value needs no branch of its own.
    if (ReadRegistryString(kZorRegistryKey, L"UniqueId", text, HKEY_LOCAL_MACHINE))
        id = ParseGuid(text);
    return id;
}

uint32_t ReadUserNumber()
{
    uint32_t number = 0;
    if (!ReadRegistryUInt(kZorRegistryKey, L"User", number, HKEY_LOCAL_MACHINE))
        return 0;
    return number;
}
