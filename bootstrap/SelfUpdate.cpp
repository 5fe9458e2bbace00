// The self-update's three modes, and the launcher's own host of it.
#include "bootstrap/SelfUpdate.h"

#include "bootstrap/AssetSteps.h"
#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/InstallationCheck.h"
#include "bootstrap/ProcessEnd.h"
#include "bootstrap/ProcessStart.h"
#include "bootstrap/UiLibrary.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetManager.h"
#include "framework/assets/AssetNames.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

namespace {

// Decides how an out-of-date launcher replaces itself, since a running executable cannot be
// overwritten in place. RunSelfUpdate picks the normal mode or the update copy's mode and acts
// only through the SelfUpdateHost, which lets a test drive the same decisions. The result travels
// back as an outcome: go on, hand over to a started successor, or a fatal code.
// Bootstrapper::SelfUpdate fills the mode from the flags and configuration, runs it over the real
// host and turns the outcome into a return, a process end or a fatal error.
constexpr int kErrorLauncherDownload = 2;
constexpr int kErrorStillOutOfDate = 3;
constexpr int kErrorStartLauncher = 4;
constexpr int kErrorStartUpdateCopy = 5;
constexpr int kErrorCopySelf = 7;
constexpr int kErrorLibraryDownload = 19;
constexpr int kErrorMacWrapperUpdate = 23;

SelfUpdateOutcome GoOn()
{
    return SelfUpdateOutcome{SelfUpdateOutcome::GoOn, 0};
}

SelfUpdateOutcome HandOver()
{
    return SelfUpdateOutcome{SelfUpdateOutcome::HandOver, 0};
}

SelfUpdateOutcome Fatal(int code)
{
    return SelfUpdateOutcome{SelfUpdateOutcome::Fatal, code};
}

// The Mac wrapper's update copy: the wrapper's own file, then the wrapper's update request.
SelfUpdateOutcome UpdateMacWrapper(SelfUpdateHost& host)
{
    const std::string name = host.GetCiderList();
    // The name comes from outside the program, so its path is checked before it is used for a
    // lookup or a download. A refused name skips only the download; the wrapper's request below is
    // still made.
    if (!IsSafeAssetPath(GetAssetDigestName(name))) {
        BootWarning("SelfUpdate - refused the wrapper's file name '%s'", name.c_str());
    } else if (!host.IsSystemFileUpToDate(name)) {
        // SubmitBatch runs first, as the argument, because its byte total sets the length of the
        // progress display.
        host.BeginProgress(host.SubmitBatch(name));
        host.PostLine("TXT_MSG_UPDATING_ENGINE");
        host.DownloadSystemFile(name);
        host.ResetProgress();
    }
    host.RequestMacWrapperUpdate();
    // This path has no success outcome: a refused, a current and a downloaded file all end with
    // this code.
    return Fatal(kErrorMacWrapperUpdate);
}

// Runs in the copy, while the launcher's own file is free to be replaced. The launcher is
// downloaded before anything else, and a failure there ends the mode with nothing released or
// started.
SelfUpdateOutcome RunUpdateCopy(const SelfUpdateMode& mode, SelfUpdateHost& host)
{
    BootTrace("Bootstrap self-updating mode");
    const std::string launcher = LauncherFileName(mode.macWrapper);
    if (!host.DownloadSystemFile(launcher)) {
        return Fatal(kErrorLauncherDownload);
    }
    if (mode.macWrapper) {
        return UpdateMacWrapper(host);
    }
    // Both variants are fetched because the restarted launcher may need either; a file that
    // already exists is kept without a check of its version.
    for (bool lite : {false, true}) {
        const std::string library = UiLibraryFileName(false, lite);
        if (!host.FileExists(library) && !host.DownloadSystemFile(library)) {
            return Fatal(kErrorLibraryDownload);
        }
    }
    const std::string options = mode.restartOptions + " -updated";
    // The release must come before the start, or the successor could meet the instance mutex still
    // held. It also deletes the asset manager, so all downloads have to be finished by now.
    host.ReleaseForSuccessor();
    if (!host.StartProcess(launcher, options)) {
        // The new launcher does not start: the old one, which this copy is, goes back in its place.
        if (!host.CopySelfTo(launcher)) {
            BootWarning("SelfUpdate - could not put the update copy back as '%s'", launcher.c_str());
        }
        return Fatal(kErrorStartLauncher);
    }
    BootTrace("Bootstrap executable exiting - spawned original exe");
    return HandOver();
}

// Checks the launcher's own file and either starts the update copy or cleans up after an earlier
// update. Only the clean-up path lets the start-up go on.
SelfUpdateOutcome RunNormal(const SelfUpdateMode& mode, SelfUpdateHost& host)
{
    BootTrace("Bootstrap normal mode");
    const std::string updateCopy = UpdateCopyFileName(mode.macWrapper);
    if (!host.IsSystemFileUpToDate(LauncherFileName(mode.macWrapper))) {
        // This breaks an endless loop: a launcher just started by an update copy and still out of
        // date stops here instead of copying itself again.
        if (mode.updated) {
            return Fatal(kErrorStillOutOfDate);
        }
        BootTrace("Bootstrap executable out of date, copying myself to update exe");
        if (!host.CopySelfTo(updateCopy)) {
            return Fatal(kErrorCopySelf);
        }
        // The restart options carry their own leading spaces, so a lite launcher passes " -lite
        // -update".
        const std::string options = mode.restartOptions + " -update";
        host.ReleaseForSuccessor();
        if (!host.StartProcess(updateCopy, options)) {
            return Fatal(kErrorStartUpdateCopy);
        }
        BootTrace("Bootstrap executable exiting - spawned update exe");
        return HandOver();
    }
    if (mode.macWrapper) {
        return Fatal(kErrorMacWrapperUpdate);
    }
    BootTrace("Bootstrapper in-date");
    // The launcher is current here, so the update copy of an earlier round has done its work and
    // its file can go.
    host.RemoveFile(updateCopy);
    host.RemoveFile(kOlderLauncherFileName);
    return GoOn();
}

// The launcher's actions: the asset manager, the plain-directory file system, process start.
class LauncherSelfUpdateHost : public SelfUpdateHost {
public:
    explicit LauncherSelfUpdateHost(Bootstrapper& bootstrapper) : m_bootstrapper(bootstrapper) {}

    bool IsSystemFileUpToDate(const std::string& name) override
    {
        // A missing asset manager counts as out of date, not as current.
        return g_assetManager != nullptr && g_assetManager->IsSystemFileUpToDate(name);
    }
    // The leading :: picks the free function; without it the member would call itself forever.
    bool DownloadSystemFile(const std::string& name) override { return ::DownloadSystemFile(name); }
    bool FileExists(const std::string& name) override { return g_fileSystem != nullptr && g_fileSystem->Exists(name); }
    void RemoveFile(const std::string& name) override
    {
        if (g_fileSystem != nullptr) {
            g_fileSystem->Delete(name);
        }
    }
    bool CopySelfTo(const std::string& name) override
    {
        const std::wstring running = RunningModulePath();
        // An unknown own path fails at once, without spending the copy's retries and pauses on an
        // empty source.
        return !running.empty() && Bootstrapper::CopyFileWithRetry(running, NarrowToWide(name));
    }
    void ReleaseForSuccessor() override
    {
        DeleteAssetManager();
        m_bootstrapper.ReleaseInstanceMutex();
    }
    bool StartProcess(const std::string& program, const std::string& options) override
    {
        // The null info makes SafeCreateProcess close both handles, so the successor is neither
        // waited for nor watched.
        return SafeCreateProcess(program, options, nullptr);
    }
    std::string GetCiderList() override { return g_assetInternet.GetCiderList(); }
    int64_t SubmitBatch(const std::string& list) override { return g_assetInternet.SubmitBatch(list); }
    void BeginProgress(int64_t totalBytes) override { m_bootstrapper.progress.Begin(totalBytes, 1); }
    void PostLine(const std::string& line) override { m_bootstrapper.progress.Post(line); }
    void ResetProgress() override { m_bootstrapper.progress.Reset(); }
    void RequestMacWrapperUpdate() override { ::RequestMacWrapperUpdate(); }

private:
    Bootstrapper& m_bootstrapper;
};

}  // namespace

const char* LauncherFileName(bool macWrapper)
{
    return macWrapper ? "zor_dyn.exe" : "zor.exe";
}

const char* UpdateCopyFileName(bool macWrapper)
{
    return macWrapper ? "zor-update_dyn.exe" : "zor-update.exe";
}

SelfUpdateOutcome RunSelfUpdate(const SelfUpdateMode& mode, SelfUpdateHost& host)
{
    if (!mode.enabled) {
        // With updating disabled the older launcher's file is still removed, but no version is
        // checked and nothing is downloaded.
        host.RemoveFile(kOlderLauncherFileName);
        return GoOn();
    }
    return mode.update ? RunUpdateCopy(mode, host) : RunNormal(mode, host);
}

void Bootstrapper::SelfUpdate()
{
    SelfUpdateMode mode;
    mode.enabled = m_flags.selfUpdateEnabled;
    mode.update = m_flags.updateMode;
    mode.updated = m_flags.updatedMode;
    mode.macWrapper = GetClientEnvironment().platform == PlatformMacWrapper;
    mode.restartOptions = m_config.BuildRestartOptions();
    LauncherSelfUpdateHost host(*this);
    const SelfUpdateOutcome outcome = RunSelfUpdate(mode, host);
    if (outcome.kind == SelfUpdateOutcome::HandOver) {
        // The successor already runs and the mutex is released, so this process must not return
        // into the start-up.
        EndProcess(0);
    }
    if (outcome.kind == SelfUpdateOutcome::Fatal) {
        FatalError(outcome.code);
    }
}
