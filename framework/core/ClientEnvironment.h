// The process-wide record of installation and run facts (acquisition class, platform, hood,
// lite and low-detail flags) and the readers of the installation's identity. The main thread
// writes the record during start-up; afterwards every thread only reads it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Values of ClientEnvironment::platform; this launcher produces only Windows and MacWrapper.
enum Platform : int32_t
{
    PlatformWindows = 0,
    PlatformMacWrapper = 1,
    PlatformMac = 2,
    PlatformWindowsPlugin = 3,
};

// Values of ClientEnvironment::hood.
enum Hood : int32_t
{
    HoodDefault = 1,
    HoodFrench = 2,
    HoodItalian = 3,
};

// Name of the export by which the Mac compatibility wrapper's system library marks itself.
inline constexpr char kMacWrapperMarkerExport[] = "IsTransgaming";

class ClientEnvironment
{
public:
    // How an export is looked up in a loaded library; GetProcAddress outside tests.
    typedef FARPROC(WINAPI* ExportLookup)(HMODULE module, LPCSTR name);

    ClientEnvironment() = default;
    ClientEnvironment(const ClientEnvironment&) = delete;
    ClientEnvironment& operator=(const ClientEnvironment&) = delete;

    // Platform 3 for a plugin, else 0; then 1 when "ntdll.dll" carries the wrapper's marker.
    void DetectPlatform(bool plugin, ExportLookup lookup = &GetProcAddress);

    // 0 none, 1 source begins "D", 2 "NET", 3 "GK".
    int32_t acquisitionClass = 0;
    int32_t platform = PlatformWindows;
    int32_t hood = HoodDefault;
    // "-lite".
    bool lite = false;
    // "-minspec".
    bool minSpec = false;
    // Lite-assets mode is always on: "-lite" would set it, and nothing clears it.
    const bool liteAssets = true;
};

// The record; its first call reads the hood from the registry.
ClientEnvironment& GetClientEnvironment();

// Hood from the registry value Hood: exactly "FR" 2, exactly "IT" 3, anything else or absent 1.
int32_t ReadHood();
// The registry value AcquisitionSource as narrow text, or "0" when it cannot be read.
std::string ReadAcquisitionSource();
// The acquisition class of ReadAcquisitionSource, by case-sensitive prefix ("D", "NET", "GK").
int32_t ReadAcquisitionClass();
// The GUID held as text in UniqueId; all zero when absent or not a GUID.
GUID ReadUniqueId();
// The leading decimal digits of the value User; 0 when absent or without digits.
uint32_t ReadUserNumber();
