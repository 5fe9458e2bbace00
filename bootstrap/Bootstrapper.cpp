// Bootstrapper: construction, the start-up sequence, the services step and the shutdown.
#include "bootstrap/Bootstrapper.h"

#include "bootstrap/AssetSteps.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/CrashPoints.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/LoggingClient.h"
#include "bootstrap/ProcessStart.h"
#include "bootstrap/TranslationResource.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiThread.h"
#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetManager.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "framework/core/TranslationTable.h"
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/FileALDirect.h"

#include <objbase.h>

// Runs the launcher from file-system creation to shutdown. RunBootstrapper creates the file
// system, then the main object, whose constructor sets the folder and opens the log before Run
// takes the numbered steps in order. Later steps lean on earlier ones: settings come before the
// server choice, and the asset manager before the archives. A stop reaches the sequence through
// IsCancelled, polled between steps. The destructor takes down what the steps built and keeps
// shared objects alive if a thread is still running.
HINSTANCE g_instanceHandle = nullptr;

namespace {

constexpr int kErrorIniValueMissing = 21;
constexpr int kErrorLibraryDownload = 19;
constexpr int kErrorArchiveProblem = 13;
constexpr int kErrorHashLists = 10;

// Not the current log, which BootLogEnabled opens as "zor_log.log".
const char kOldLogFile[] = "zor.log";
const char kBuildBasePrefix[] = "assetserver/build-";
const char* const kTlsLibraries[] = {"ssleay32.dll", "libeay32.dll"};
const char* const kFirstInstallModules[] = {"blackjack", "casinoholdem", "roulette", "videopoker"};

}  // namespace

// Needs g_fileSystem, so the file system is created first. The arguments are split before
// SetWorkingDirectory, which reads word 0, and the folder is set before the relative log names are
// used.
Bootstrapper::Bootstrapper()
{
    m_arguments = Tokenize(WideToNarrow(GetCommandLineW()), true);
    SetWorkingDirectory();
    if (g_fileSystem != nullptr) {
        g_fileSystem->Delete(kOldLogFile);
    }
    // Can block while a predecessor still holds the log: 50 attempts with 49 pauses of 100 ms
    // between them, about 4.9 s.
    m_bootLog = std::make_unique<CKest::BootLogEnabled>(LogFile::kLevelInformation);
    m_bootLog->LogInfo("Entered bootstrapper at " + WideToNarrow(LocalTime::Now().ToString()));
    g_bootLog = m_bootLog.get();
    m_startTime = DateTime::Now();
}

void Bootstrapper::SetWorkingDirectory()
{
    wchar_t directory[256] = {};
    DWORD length = GetCurrentDirectoryW(256, directory);
    // When the buffer is too small, the call returns the size needed and no path. A length of 256
    // or more therefore leaves m_startDirectory empty, and "-dontupdate" then changes no folder.
    if (length > 0 && length < 256) {
        m_startDirectory = WideToUtf8(std::wstring(directory, length));
    }
    if (m_arguments.empty() || m_arguments[0].find('\\') == std::string::npos) {
        return;
    }
    // Argument 0 went through the current code page, which cannot spell every folder name: the
    // folder is taken from the running module's own path.
    const std::wstring program = RunningModulePath();
    size_t slash = program.rfind(L'\\');
    if (slash != std::wstring::npos) {
        SetCurrentDirectoryW(program.substr(0, slash).c_str());
    }
}

// The log starts at the information level and ApplyCommandLine lowers it during step 5, so even in
// a debug run the trace lines of steps 1 to 5 fall below the minimum.
void Bootstrapper::TraceStep(int step, const char* name)
{
    m_bootLog->LogTrace(FormatString("Bootstrapper::Run - step %d: %s", step, name));
}

void Bootstrapper::Run(HINSTANCE instance)
{
    TraceStep(1, "LoadTranslationResource");
    LoadTranslationResource();

    TraceStep(2, "EnsureSingleInstance");
    EnsureSingleInstance();

    TraceStep(3, "ClientEnvironment");
    ClientEnvironment& environment = GetClientEnvironment();
    environment.DetectPlatform(false);
    environment.acquisitionClass = ReadAcquisitionClass();

    TraceStep(4, "LoadIniOverrides");
    if (!m_config.LoadIniOverrides(GetCurrentDirectoryPath())) {
        FatalError(kErrorIniValueMissing);
    }

    // Comes after the ini overrides, so a setting given in both places ends with the command
    // line's value, and before step 6, which uses the server and build number.
    TraceStep(5, "ParseCommandLine");
    ParseCommandLine();

    TraceStep(6, "InitAssetManager");
    InitAssetManager(instance);
    CrashIfAsked(CrashPoint::MainThread);

    RunStepUnlessCancelled(7, "SelfUpdate", &Bootstrapper::SelfUpdate);
    RunStepUnlessCancelled(8, "StartServices", &Bootstrapper::StartServices);
    RunStepUnlessCancelled(9, "CheckInstallation", &Bootstrapper::CheckInstallation);
    RunStepUnlessCancelled(10, "LoadHashCaches", &Bootstrapper::LoadHashLists);
    RunStepUnlessCancelled(11, "WriteGameOptions", &Bootstrapper::WriteGameOptions);
    RunStepUnlessCancelled(12, "ReadManifest", &Bootstrapper::ReadManifest);
    RunStepUnlessCancelled(13, "RemoveObsoleteFiles", &Bootstrapper::RemoveObsoleteFiles);
    RunStepUnlessCancelled(14, "UpdateFiles", &Bootstrapper::UpdateFiles);
    TraceStep(15, "PrepareLaunch");
    if (!IsCancelled()) {
        PostUiLine("TXT_MSG_PREPARE_LAUNCH");
    }
    // Called even after a cancel; only the status line above depends on the check.
    PrepareLaunch();
    RunStepUnlessCancelled(16, "LaunchGame", &Bootstrapper::LaunchGame);
    if (!IsCancelled()) {
        m_bootLog->LogInfo("Bootstrap exits normally");
    }
}

void Bootstrapper::RunStepUnlessCancelled(int step, const char* name, void (Bootstrapper::*method)())
{
    // The check also polls: while no stop is known, it takes one line from the UI queue. If
    // "Shutdown" is taken before step 9, that check skips the step, and the check before step 10
    // counts the user's cancel and logs it.
    if (!IsCancelled()) {
        TraceStep(step, name);
        (this->*method)();
    }
}

void Bootstrapper::LoadHashLists()
{
    PostUiLine("TXT_MSG_CHECK_UPDATES");
    // A second check after the one in RunStepUnlessCancelled, so a stop queued meanwhile, or one
    // behind another queued line, can still prevent the load.
    if (IsCancelled()) {
        return;
    }
    if (!LoadHashCaches()) {
        FatalError(kErrorHashLists);
    }
    SendLoggingEvent("Got server stores", std::string(), DateTime());
}

// The leading :: selects the free function of AssetSteps; without it the method would call itself
// without end.
void Bootstrapper::RemoveObsoleteFiles()
{
    ::RemoveObsoleteFiles();
}

void Bootstrapper::InitAssetManager(HINSTANCE instance)
{
    CoInitialize(nullptr);
    m_bootLog->LogTrace("Initialising archive asset manager");
    g_assetInternet.SetLog(m_bootLog->GetLogFile());
    CreateAssetManager(m_bootLog.get());
    if (g_assetManager != nullptr) {
        g_assetManager->progressCallback = &progress;
    }
    SelectAssetServer();
    // The build bases are set after the server choice, so they have the last word. "-buildnumber
    // 120 -systembuildnumber 118" gives the asset base "assetserver/build-120" and the system base
    // "assetserver/build-118".
    if (m_config.HasBuildNumber()) {
        SetAssetBase(kBuildBasePrefix + m_config.GetBuildNumber());
        SetSystemBase(kBuildBasePrefix + m_config.GetBuildNumber());
    }
    if (m_flags.systemBuildGiven) {
        SetSystemBase(kBuildBasePrefix + m_flags.systemBuildNumber);
    }
    StartUiThread(instance);
}

void Bootstrapper::StartServices()
{
    for (const char* library : kTlsLibraries) {
        // DownloadSystemFile returns false in this build, so a library that is not already present
        // leads to fatal error 19.
        if (!g_fileSystem->Exists(library) && !DownloadSystemFile(library)) {
            FatalError(kErrorLibraryDownload);
        }
    }
    StartLoggingClient(m_config.GetLoggingServer(), m_config.GetLoggingPort());
    SendLoggingEvent("Bootstrapper start", std::string(), DateTime());
    PostUiLine("@@ASYNC_NOT_OK@@");
    if (!OpenArchives()) {
        m_bootLog->LogError("Bootstrapper::StartServices - the asset store is held by another object");
        FatalError(kErrorArchiveProblem);
    }
    // A second check is needed because OpenArchives can return true although an archive failed;
    // that failure shows only in the archive layer's last error.
    ErrorCode archiveError = GetFileSystemError();
    if (archiveError.IsFailure()) {
        m_bootLog->LogError(archiveError.ToString());
        FatalError(kErrorArchiveProblem);
    }
    if (!IsCancelled()) {
        PostUiLine("@@ASYNC_OK@@");
    }
    m_bootLog->LogTrace("Initialised archive asset manager");
    // A non-zero install state overrides the configured first-install setting, so the block below
    // is skipped.
    if (ProbeInstallState() != 0) {
        m_config.SetFirstInstall(false);
    }
    if (m_config.IsFirstInstall()) {
        const ClientEnvironment& environment = GetClientEnvironment();
        // All three conditions must hold: with acquisitionClass 0 and hood 3, no module is
        // enabled, yet the archives are still opened again below.
        if (environment.acquisitionClass != 2 && environment.hood != 2 && environment.hood != 3) {
            for (const char* module : kFirstInstallModules) {
                EnableGameModule(module);
            }
        }
        if (!OpenArchives()) {
            FatalError(kErrorArchiveProblem);
        }
    }
}

void Bootstrapper::ReleaseInstanceMutex()
{
    m_instanceMutex.reset();
}

// The asset manager goes first, while the manifest and progress members it points at still exist.
// The instance mutex is released before the threads are stopped, so a new copy need not wait for
// them to pass the single-instance check.
Bootstrapper::~Bootstrapper()
{
    DeleteAssetManager();
    ReleaseInstanceMutex();
    m_bootLog->LogTrace("Terminating UI thread");
    // Both results are stored before the test, so the logging client is stopped even when the UI
    // thread did not end.
    bool uiThreadEnded = StopUiThread();
    bool logThreadEnded = StopLoggingClient();
    if (!uiThreadEnded || !logThreadEnded) {
        // A thread that outlived its join may still use the library, the file system, the log
        // and the translations: they stay until the process ends.
        m_bootLog->LogWarning("Bootstrapper::~Bootstrapper - a thread did not end; keeping the "
                              "user-interface library, file system, log and translations");
        // Gives up ownership, because the member's own destructor would otherwise delete the log
        // after this return while g_bootLog still points at it.
        static_cast<void>(m_bootLog.release());
        return;
    }
    UnloadUiLibrary();
    DestroyFileALDirect();
    // Both raw pointers to the log are cleared before the log is destroyed; later BootTrace calls
    // then do nothing.
    g_assetInternet.SetLog(nullptr);
    g_bootLog = nullptr;
    m_bootLog.reset();
    DestroyTranslationTable();
}

// The file system must exist before the constructor runs, and ~Bootstrapper destroys it when this
// function is left.
int RunBootstrapper(HINSTANCE instance)
{
    CreateFileALDirect();
    Bootstrapper bootstrapper;
    g_instanceHandle = instance;
    bootstrapper.Run(instance);
    return 0;
}
