// The pre-launch step and the start of the game client. Main thread.
#include "bootstrap/AssetSteps.h"
#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/InstallationCheck.h"
#include "bootstrap/LoggingClient.h"
#include "bootstrap/ProcessStart.h"
#include "bootstrap/UiThread.h"
#include "framework/assets/AssetManager.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/ScopedHandle.h"

namespace {

// Finishes the launcher's work on the assets and then starts the game client. PrepareLaunch comes
// first: it compacts the archives, reports the launch or the cancellation, gives up the asset
// manager and clears temporary files. LaunchGame then starts the program for the platform and, on
// plain Windows, waits until the client is ready for input, ending it if the run is cancelled
// meanwhile.
constexpr int kGameStartFailed = 12;
constexpr DWORD kInputIdleWaitMs = 1000;

}  // namespace

void Bootstrapper::PrepareLaunch()
{
    // Read once, so that compaction, event and cleanup agree even if a cancel arrives in between.
    const bool cancelled = IsCancelled();
    if (!cancelled && g_assetManager != nullptr) {
        g_assetManager->CompactArchives();
    }
    SendLoggingEvent(cancelled ? "Bootstrapper cancelled" : "Bootstrapper launching zorgame", std::string(),
                     m_startTime);
    DeleteAssetManager();
    // After a cancelled run the temporary files are deleted only if the user cancelled; otherwise
    // they stay.
    if (!cancelled || UserCancelCounter.Get() != 0) {
        DeleteFilesIn("cache", "*.tmp");
    }
}

void Bootstrapper::LaunchGame()
{
    PostUiLine("");
    PostUiLine("TXT_MSG_LAUNCH_ZOR");
    const std::string parameters = m_config.BuildGameCommandLine();
    ReleaseInstanceMutex();
    const bool plainWindows = GetClientEnvironment().platform == PlatformWindows;
    const char* program = GetClientEnvironment().platform == PlatformMacWrapper ? "zorgame_dyn.exe" : "zorgame.exe";
    // The last look before the start: a close of the splash up to here stops the run.
    if (IsCancelled()) {
        return;
    }
    PROCESS_INFORMATION info = {};
    const bool started = SafeCreateProcess(program, parameters, &info);
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    BootTrace("Spawning poker");
    if (!plainWindows) {
        return;
    }
    if (!started) {
        FatalError(kGameStartFailed);
    }
    // Under Wine the wait times out every second while the client lives, and answers once it ended.
    while (WaitForInputIdle(process.Get(), kInputIdleWaitMs) == WAIT_TIMEOUT) {
        if (IsCancelled()) {
            BootTrace("Cancelling while still waiting for poker to start");
            if (!TerminateProcess(process.Get(), 0)) {
                BootInfo("Unable to terminate poker process - %d", static_cast<int>(GetLastError()));
            }
        }
    }
}
