// Test driver: writes one program link with CreateShellLink and prints the result's text.
// Arguments: link path, target, arguments, description. Exit code 0 on success, 1 otherwise.
#include "framework/core/Shortcuts.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
    {
        std::printf("usage: locale_shortcut_writer link target arguments description\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    ErrorCode result = ResultFailure;
    CreateShellLink(result, argv[1], argv[2], argv[3], argv[4]);
    std::printf("%s\n", result.ToString().c_str());
    CoUninitialize();
    return result == OkCreateShortcut ? 0 : 1;
}
