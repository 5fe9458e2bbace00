// The launcher's main object: one instance on the stack of the run. Its constructor opens the
// log in the launcher's folder, Run is the start-up sequence and its destructor the orderly
// shutdown. Main thread only.
#pragma once

#include "bootstrap/BootLog.h"
#include "bootstrap/BootStrapCallback.h"
#include "bootstrap/CommandLine.h"
#include "bootstrap/ServerConfig.h"
#include "framework/assets/ManifestGroup.h"
#include "framework/core/DateTime.h"
#include "framework/core/ScopedHandle.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The single-instance mutex and the error seen right after creating it.
struct InstanceMutex {
    uint32_t lastError = 0;
    ScopedHandle mutex;
};

class Bootstrapper {
public:
    Bootstrapper();
    ~Bootstrapper();
    Bootstrapper(const Bootstrapper&) = delete;
    Bootstrapper& operator=(const Bootstrapper&) = delete;

    // The sixteen start-up steps; steps 7 to 16 each run only when no cancel was seen.
    void Run(HINSTANCE instance);

    // Ends the process with exit code -1 when another copy holds the mutex.
    void EnsureSingleInstance();
    // Closes the single-instance mutex; safe to call twice.
    void ReleaseInstanceMutex();
    // Remembers the start directory and, unless started by bare name, switches to the folder of
    // the running executable.
    void SetWorkingDirectory();
    void ParseCommandLine();

    void InitAssetManager(HINSTANCE instance);
    // The choice of a working asset server; a fatal error when none works.
    void SelectAssetServer();
    bool TryAssetServer(const std::string& assetHost, const std::string& scriptHost);
    void StartUiThread(HINSTANCE instance);
    // Returns only when the start-up may go on; otherwise hands over or raises a fatal error.
    void SelfUpdate();
    void StartServices();
    void CheckInstallation();
    // Step 10: posts the status line, then loads the asset server's hash lists.
    void LoadHashLists();
    void WriteGameOptions();
    void ReadManifest();
    void RemoveObsoleteFiles();
    void UpdateFiles();
    void PrepareLaunch();
    void LaunchGame();

    // Up to three copies, 1000 ms apart after each failure.
    static bool CopyFileWithRetry(const std::wstring& source, const std::wstring& target);

    // The progress callback the asset manager reports to, from step 6 on.
    CKest::BootStrapCallback progress;

private:
    // Trace line naming a step before it runs.
    void TraceStep(int step, const char* name);
    void RunStepUnlessCancelled(int step, const char* name, void (Bootstrapper::*method)());

    std::unique_ptr<CKest::BootLogEnabled> m_bootLog;
    DateTime m_startTime;
    LaunchFlags m_flags;
    std::vector<std::string> m_arguments;
    std::unique_ptr<InstanceMutex> m_instanceMutex;
    // UTF-8, so that every folder name survives.
    std::string m_startDirectory;
    ServerConfig m_config;
    // Read in step 12; the asset manager points at it until it is deleted.
    ManifestGroupList m_manifest;
};

// The module handle Windows passed to the entry point; resources are loaded with it.
extern HINSTANCE g_instanceHandle;

// Creates the plain-directory file system, runs the main object and returns 0.
int RunBootstrapper(HINSTANCE instance);
