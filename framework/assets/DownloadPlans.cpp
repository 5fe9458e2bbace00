// Plans of stale files from the manifest, and running a plan: one worker per archive, then the
// loose files dealt over up to three workers, then the version stamps.
#include "framework/assets/ArchiveAssetManager.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/DownloadPlan.h"
#include "framework/assets/ManifestGroup.h"
#include "framework/assets/UpdaterThreads.h"
#include "framework/core/ClientEnvironment.h"

#include <vector>

namespace CKest {

namespace {

// Collecting walks the manifest, tests each admitted file against the local copy and enters the
// stale ones in the plan under their archive name. The asset and system collections share that
// walk and differ only in the groups they admit. DownloadAll turns a plan into FileUpdater
// threads, archives first, and passes them to RunPlanBatch with one result queue for both batches.
constexpr int32_t kMaxRunning = 3;

const char* ExecutableGroup(int32_t platform)
{
    switch (platform) {
    case PlatformWindows:
        return "Win32 Executable files";
    case PlatformMacWrapper:
    case PlatformMac:
        return "Mac Executable files";
    case PlatformWindowsPlugin:
        return "Win32 Plugin files";
    default:
        return "";
    }
}

}  // namespace

bool ArchiveAssetManager::RunPlanBatch(std::list<Thread<bool>*>& workers, ThreadMessageQueue<bool>& results)
{
    UpdaterBatch batch;
    batch.workers = &workers;
    batch.results = &results;
    batch.maxRunning = kMaxRunning;
    batch.callback = progressCallback;
    return RunUpdaterThreads(batch);
}

int32_t ArchiveAssetManager::CollectDownloads(DownloadPlan& plan, int64_t* size, bool assets)
{
    if (manifest == nullptr) {
        return 0;
    }
    const std::string executables = ExecutableGroup(GetClientEnvironment().platform);
    std::string request;
    int32_t count = 0;
    for (int32_t index = 0; index < manifest->Size(); ++index) {
        const ManifestGroup& group = *manifest->Get(index);
        ArchiveInfo info;
        // An asset run takes groups whose archive opens and loose groups that are not optional. A
        // system run takes only the two named groups and leaves info.archive null, so the
        // membership test below never applies to it.
        if (assets) {
            if (!group.archive.empty()) {
                info = GetArchiveInfo(group.archive);
                if (info.archive == nullptr) {
                    continue;
                }
            } else if (group.optional) {
                continue;
            }
        } else if (group.name != "system files" && group.name != executables) {
            continue;
        }
        for (const std::string& file : group.files) {
            std::string digestName;
            if (!SafeDownloadName(file, digestName)) {
                continue;
            }
            // The member is stored under its digest name, however the manifest spells it.
            if (info.archive != nullptr && group.optional && !info.archive->Exists(digestName)) {
                // Optional groups are kept current but not first installed from here: a member the
                // archive does not hold yet is passed over.
                continue;
            }
            const bool current = group.archive.empty() ? IsSystemFileUpToDate(file)
                                                       : IsArchiveFileUpToDate(file, group.archive);
            if (!current) {
                // The plan and the size request carry the manifest's spelling, not the digest
                // name.
                plan[group.archive].insert(file);
                request += file + "\n";
                ++count;
            }
        }
    }
    // When the plan is empty *size is left as it was, so the caller needs a starting value;
    // otherwise it is overwritten, not added to.
    if (size != nullptr && !plan.empty()) {
        *size = g_assetInternet.SubmitBatch(request);
    }
    return count;
}

int32_t ArchiveAssetManager::CollectAssetDownloads(DownloadPlan& plan, int64_t* size)
{
    return CollectDownloads(plan, size, true);
}

int32_t ArchiveAssetManager::CollectSystemDownloads(DownloadPlan& plan, int64_t* size)
{
    return CollectDownloads(plan, size, false);
}

bool ArchiveAssetManager::DownloadAll(DownloadPlan& plan)
{
    ThreadMessageQueue<bool> results;
    std::list<Thread<bool>*> archiveWorkers;
    for (const auto& entry : plan) {
        if (!entry.first.empty()) {
            archiveWorkers.push_back(new FileUpdater(this, &results, entry.first, entry.second));
        }
    }
    // A failed archive batch ends the run before a loose file is tried.
    if (!archiveWorkers.empty() && !RunPlanBatch(archiveWorkers, results)) {
        return false;
    }
    auto loose = plan.find(std::string());
    if (loose != plan.end() && !loose->second.empty()) {
        std::vector<std::set<std::string>> dealt(loose->second.size() < size_t(kMaxRunning) ? loose->second.size()
                                                                                             : size_t(kMaxRunning));
        size_t turn = 0;
        for (const std::string& name : loose->second) {
            // Dealing in turn keeps the shares within one name of each other: five names a to e
            // give {a, d}, {b, e} and {c}.
            dealt[turn++ % dealt.size()].insert(name);
        }
        std::list<Thread<bool>*> looseWorkers;
        for (const std::set<std::string>& names : dealt) {
            looseWorkers.push_back(new FileUpdater(this, &results, std::string(), names));
        }
        if (!RunPlanBatch(looseWorkers, results)) {
            return false;
        }
    }
    // Reached only when each batch that ran succeeded, or when there was nothing to run, so a
    // failed download skips the stamping.
    StampArchiveVersions();
    return true;
}

}  // namespace CKest
