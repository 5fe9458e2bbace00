// The logging client's start and stop on the launcher's side, and the load check of the TLS
// libraries that the launcher imports through delay-load libraries.
#include "bootstrap/LoggingClient.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/TlsImportList.h"
#include "framework/core/SlimLock.h"
#include "net/DescriptorMessageBuilder.h"
#include "net/LogThread.h"
#include "net/LoggingProtocol.h"
#include "net/TlsContext.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

CKest::LogThread* g_logThread = nullptr;

namespace {

struct LibraryRelease {
    void operator()(HINSTANCE module) const { FreeLibrary(module); }
};
using ScopedLibrary = std::unique_ptr<std::remove_pointer<HINSTANCE>::type, LibraryRelease>;

// Loaded for the logging thread's life; kept when its join times out.
ScopedLibrary g_cryptoLibrary;
ScopedLibrary g_sslLibrary;

// Held by the stop, which deletes the thread object, and by every event sent through it.
SlimLock g_logThreadLock;

std::wstring LauncherFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::wstring();
    }
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// The library at its full path with every listed function; null otherwise.
ScopedLibrary LoadChecked(const std::wstring& folder, const wchar_t* name, const char* const* imports)
{
    std::wstring path = folder + name;
    ScopedLibrary module(LoadLibraryW(path.c_str()));
    if (!module) {
        BootWarning("StartLoggingClient - cannot load %ls (error %lu); no logging client", name,
                    static_cast<unsigned long>(GetLastError()));
        return ScopedLibrary();
    }
    for (const char* const* function = imports; *function != nullptr; ++function) {
        if (GetProcAddress(module.get(), *function) == nullptr) {
            BootWarning("StartLoggingClient - %ls lacks %s; no logging client", name, *function);
            return ScopedLibrary();
        }
    }
    return module;
}

// A program that returns from its entry point (the launcher's test programs; zor.exe ends
// through EndProcess) ends with exit(), which destroys the program's static objects while the
// logging thread may still use them: the thread is stopped first.
void StopLoggingClientAtExit()
{
    StopLoggingClient();
}

}  // namespace

void StartLoggingClient(const std::string& host, int32_t port)
{
    std::wstring folder = LauncherFolder();
    if (folder.empty()) {
        BootWarning("StartLoggingClient - launcher folder unknown; no logging client");
        return;
    }
    ScopedLibrary crypto = LoadChecked(folder, L"libeay32.dll", kLibeay32Imports);
    if (!crypto) {
        return;
    }
    ScopedLibrary ssl = LoadChecked(folder, L"ssleay32.dll", kSsleay32Imports);
    if (!ssl) {
        return;
    }
    // The first call into the libraries, so that they start with no exit handler.
    if (!InitTlsLibrary()) {
        BootWarning("StartLoggingClient - the TLS library does not start; no logging client");
        return;
    }
    g_cryptoLibrary = std::move(crypto);
    g_sslLibrary = std::move(ssl);
    // The protocol's descriptors are made on first use and destroyed at exit in the reverse
    // order of their making: made here, they outlive the stop registered after them.
    BuildDescriptorMessages(GetLoggingServerMessageProtocol().GetProtocolDescriptor());
    static const bool stopAtExit = atexit(StopLoggingClientAtExit) == 0;
    {
        SlimScopedLock hold(g_logThreadLock);
        g_logThread = new CKest::LogThread(host, port);
    }
    static_cast<void>(stopAtExit);
    BootTrace("StartLoggingClient - logging thread started for %s:%d", host.c_str(), port);
}

void SendLoggingEvent(const std::string& text, const std::string& detail, const DateTime& eventTime)
{
    SlimScopedLock hold(g_logThreadLock);
    if (g_logThread != nullptr) {
        g_logThread->Log(text, detail, eventTime);
    }
}

bool StopLoggingClient()
{
    SlimScopedLock hold(g_logThreadLock);
    if (g_logThread == nullptr) {
        return true;
    }
    if (!g_logThread->Stop()) {
        // The thread still runs with its object and the libraries it calls.
        return false;
    }
    delete g_logThread;
    g_logThread = nullptr;
    g_sslLibrary.reset();
    g_cryptoLibrary.reset();
    return true;
}
