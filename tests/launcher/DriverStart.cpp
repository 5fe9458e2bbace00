// The test drivers' start-up.
#include "tests/launcher/DriverStart.h"

#include "bootstrap/Bootstrapper.h"
#include "framework/fileal/FileALDirect.h"

#include <windows.h>

#include <string>

// Moves into the program's own folder before creating the file layer; the constructor below then
// publishes the log, which DriverStart.h declares after this folder step.
DriverStart::Folder::Folder()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module);
    folder.resize(folder.find_last_of(L'\\'));
    SetCurrentDirectoryW(folder.c_str());
    CreateFileALDirect();
}

DriverStart::DriverStart() : m_log(0)
{
    g_bootLog = &m_log;
    g_instanceHandle = GetModuleHandleW(nullptr);
}
