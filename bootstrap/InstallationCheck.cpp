// The installation step: install directory, shortcuts, DirectX on plain Windows, and the prompt
// that ends the run when a requirement is missing.
#include "bootstrap/InstallationCheck.h"

#include "bootstrap/AssetSteps.h"
#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/DirectXVersion.h"
#include "bootstrap/LoggingClient.h"
#include "bootstrap/ProcessEnd.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/LocalisedText.h"
#include "framework/core/Registry.h"
#include "framework/core/Strings.h"

#include <windows.h>
#include <shellapi.h>

namespace {

constexpr int kPromptExitCode = 1;

std::wstring Translated(const char* token)
{
    // The text object lives only for this call, so the result is returned as a string of its own.
    LocalisedText text(token);
    return text.GetText();
}

}  // namespace

void PromptAndOpenUrl(const std::wstring& text, const std::wstring& address, const std::wstring& caption)
{
    // Raised before the box opens, so code that reads the counters sees the run as ending while
    // the box still waits for an answer.
    QuitCounter.Increment();
    CancelCounter.Increment();
    DeleteAssetManager();
    BootError("%s", WideToNarrow(text).c_str());
    // A box that cannot be shown returns 0, which counts as No.
    if (MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES) {
        BootInfo("Directing to given url [%s]", WideToNarrow(address).c_str());
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, L"", SW_SHOWMAXIMIZED);
    } else {
        BootInfo("Not directing to given url [%s]", WideToNarrow(address).c_str());
    }
    EndProcess(kPromptExitCode);
}

bool GetInstallDirectory(std::wstring& directory)
{
    return ReadRegistryString(kZorRegistryKey, L"InstallDirectory", directory, HKEY_LOCAL_MACHINE);
}

void Bootstrapper::CheckInstallation()
{
    std::wstring installDirectory;
    // PromptAndOpenUrl does not return, so the directory is filled in whenever the shortcuts are
    // made.
    if (!GetInstallDirectory(installDirectory)) {
        PromptAndOpenUrl(Translated("TXT_MSG_INSTALL_FAILED"), NarrowToWide(ZOR_HOME_PAGE_URL),
                         Translated("TXT_MSG_INSTALLATION_ERROR"));
    }
    CreateShortcuts(installDirectory);
    if (GetClientEnvironment().platform == PlatformWindows) {
        uint32_t version = 0;
        // Versions compare as packed numbers: 9.0c is 9 * 65536 + 0 * 256 + 3 = 0x90003 and
        // passes, 9.0b is 0x90002 and is refused. A failed query is treated like a version that is
        // too old.
        if (FAILED(GetDirectXVersion(&version, nullptr, 0)) || version < kMinimumDirectXVersion) {
            PromptAndOpenUrl(Translated("TXT_MSG_NO_DIRECTX_ERROR"), NarrowToWide(ZOR_DIRECTX_URL),
                             Translated("TXT_MSG_INSTALLATION_ERROR"));
        }
        BootTrace("DirectX 9.c or greater is installed");
    }
    // Sent on every platform, also where the DirectX check was skipped.
    SendLoggingEvent("Bootstrapper has d3d", std::string(), DateTime::Now());
}
