// The self-update of start-up step 7: a launcher whose executable is out of date copies itself
// under a second name and starts the copy, the copy downloads the new launcher and starts it,
// and the new launcher finds itself current. Main thread.
#pragma once

#include <cstdint>
#include <string>

// What the self-update does outside its own decisions; the launcher's actions unless a test
// gives others.
class SelfUpdateHost {
public:
    virtual ~SelfUpdateHost() = default;
    virtual bool IsSystemFileUpToDate(const std::string& name) = 0;
    virtual bool DownloadSystemFile(const std::string& name) = 0;
    virtual bool FileExists(const std::string& name) = 0;
    virtual void RemoveFile(const std::string& name) = 0;
    // Copies the running executable (not the command line's argument 0) to name.
    virtual bool CopySelfTo(const std::string& name) = 0;
    // Deletes the asset manager and releases the single-instance mutex, so a successor takes both.
    virtual void ReleaseForSuccessor() = 0;
    virtual bool StartProcess(const std::string& program, const std::string& options) = 0;
    // The Mac wrapper's own update: its file name, its size, the download with progress, the
    // request to the wrapper.
    virtual std::string GetCiderList() = 0;
    virtual int64_t SubmitBatch(const std::string& list) = 0;
    virtual void BeginProgress(int64_t totalBytes) = 0;
    virtual void PostLine(const std::string& line) = 0;
    virtual void ResetProgress() = 0;
    virtual void RequestMacWrapperUpdate() = 0;
};

struct SelfUpdateMode {
    // Cleared by "-dontupdate".
    bool enabled = true;
    // "-update": this process is the update copy.
    bool update = false;
    // "-updated": started by an update copy.
    bool updated = false;
    bool macWrapper = false;
    // The restarted launcher's options before " -update" or " -updated".
    std::string restartOptions;
};

struct SelfUpdateOutcome {
    enum Kind { GoOn, HandOver, Fatal };
    Kind kind = GoOn;
    // The fatal error of a Fatal outcome.
    int code = 0;
};

// The launcher's, the update copy's and the older launcher's file names by platform.
const char* LauncherFileName(bool macWrapper);
const char* UpdateCopyFileName(bool macWrapper);
inline constexpr char kOlderLauncherFileName[] = "bootstrap.exe";

// Runs the self-update of the mode over the host and tells how it ended; a HandOver outcome
// means the successor runs and this process ends with exit code 0.
SelfUpdateOutcome RunSelfUpdate(const SelfUpdateMode& mode, SelfUpdateHost& host);
