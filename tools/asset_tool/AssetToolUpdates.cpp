// The updating commands: one engine operation, or a whole update from a manifest file.
#include "AssetToolUpdates.h"

#include "AssetToolFaults.h"

#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/ArchiveVersion.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/DownloadPlan.h"
#include "framework/assets/ManifestParser.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"
#include "framework/fileal/ArchiveErrors.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Counts every report; stops once the downloaded bytes reach the given limit.
class UpdateProgress : public CKest::AssetManagerProgressCallback {
public:
    // A negative limit never stops the run and 0 refuses from the first question.
    explicit UpdateProgress(int64_t cancelAfterBytes) : m_cancelAfter(cancelAfterBytes) {}

    // Counters add up over the whole run; a second Begin does not reset the totals.
    void Begin(int64_t, int32_t) override { ++begins; }
    void End() override { ++ends; }
    void AddSkipped(uint64_t bytes) override { skipped += int64_t(bytes); }
    void AddDownloaded(uint64_t bytes) override { downloaded += int64_t(bytes); }
    void AddProcessed(uint64_t bytes) override { processed += int64_t(bytes); }
    void Step(int64_t, int64_t) override { ++steps; }
    // Only this exact line is counted; other posted lines are ignored.
    void Post(const std::string& line) override
    {
        if (line == "TXT_MSG_OPTIMIZING_DATA") {
            ++optimising;
        }
    }
    bool ShouldContinue() override
    {
        // The base class can refuse on its own account. With a limit of 1000, 999 downloaded bytes
        // still continue and 1000 refuse. Bytes are only ever added, so later questions are
        // refused too.
        const bool go = AssetManagerProgressCallback::ShouldContinue() &&
                        (m_cancelAfter < 0 || downloaded.load() < m_cancelAfter);
        if (!go) {
            ++refusals;
        }
        return go;
    }

    // Each counter is loaded separately, so the numbers form a consistent set only once no thread
    // is reporting any more.
    std::string ToJson() const
    {
        return FormatString("{\"begins\": %" PRId64 ", \"ends\": %" PRId64 ", \"skipped\": %" PRId64
                            ", \"downloaded\": %" PRId64 ", \"processed\": %" PRId64 ", \"steps\": %" PRId64
                            ", \"optimising\": %" PRId64 ", \"refusals\": %" PRId64 "}",
                            begins.load(), ends.load(), skipped.load(), downloaded.load(), processed.load(),
                            steps.load(), optimising.load(), refusals.load());
    }

    std::atomic<int64_t> begins{0};
    std::atomic<int64_t> ends{0};
    std::atomic<int64_t> skipped{0};
    std::atomic<int64_t> downloaded{0};
    std::atomic<int64_t> processed{0};
    std::atomic<int64_t> steps{0};
    std::atomic<int64_t> optimising{0};
    std::atomic<int64_t> refusals{0};

private:
    int64_t m_cancelAfter;
};

// Splits at commas and drops empty items: "a,,b" gives "a" and "b", and a trailing comma adds
// nothing.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            // The last item has no comma after it, so the end of the text stands in; start then
            // moves past the end and the loop stops.
            comma = text.size();
        }
        if (comma > start) {
            items.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return items;
}

// The parser fills the given groups through its callbacks, so they are registered before parsing.
// A relative path is resolved after any --dir change.
bool ReadManifest(const std::string& path, ManifestGroupList& groups)
{
    CKest::ManifestParser parser(&groups, kManifestWindows);
    parser.RegisterCallbacks();
    return parser.ParseManifestFile(g_fileSystem->OpenRead(path));
}

// What an operation works with. The references are borrowed from RunWith, and text left in detail
// is printed in the JSON result.
struct UpdateRun {
    const ToolOptions& options;
    CKest::ArchiveAssetManager& manager;
    std::string detail;
};

typedef std::function<bool(UpdateRun&)> UpdateOperation;

bool DownloadSystem(UpdateRun& run)
{
    bool all = true;
    for (size_t i = 1; i < run.options.words.size(); ++i) {
        // The download stands on the left of && so that it runs even after an earlier failure:
        // each name is tried, and one failure makes the result false.
        all = run.manager.DownloadSystemFile(run.options.words[i]) && all;
    }
    return all;
}

// The first operand is shared by all the calls: "download-archive A x y" asks for x with A, then y
// with A. As in DownloadSystem, a failure does not stop the rest.
bool DownloadArchive(UpdateRun& run)
{
    bool all = true;
    for (size_t i = 2; i < run.options.words.size(); ++i) {
        all = run.manager.DownloadArchiveFile(run.options.words[i], run.options.words[1]) && all;
    }
    return all;
}

bool Resume(UpdateRun& run)
{
    return run.manager.ResumeDownload(run.options.words[1]);
}

bool FetchArchive(UpdateRun& run)
{
    return run.manager.FetchArchive(run.options.words[1], run.options.words[2]);
}

bool ApplyDelta(UpdateRun& run)
{
    return run.manager.ApplyDeltaArchive(run.options.words[1], run.options.words[2]);
}

bool FindDelta(UpdateRun& run)
{
    // The manager writes its finding straight into detail, while the return value becomes the
    // result.
    return run.manager.FindArchiveDelta(run.manager.GetArchiveInfo(run.options.words[1]), run.detail);
}

bool ArchiveUpdaters(UpdateRun& run)
{
    return run.manager.RunArchiveUpdaters();
}

bool RemoveObsolete(UpdateRun& run)
{
    ManifestGroupList groups;
    if (!ReadManifest(run.options.words[1], groups)) {
        return false;
    }
    run.manager.RemoveObsoleteFiles(groups);
    return true;
}

// The compaction's outcome is read from the file system's failure state, as Stamp does after its
// write.
bool Compact(UpdateRun& run)
{
    run.manager.CompactArchives();
    return !FileSystemHasFailed();
}

bool Version(UpdateRun& run)
{
    ArchiveInfo info = run.manager.GetArchiveInfo(run.options.words[1]);
    // An archive that isn't available gives a false result with an empty detail, rather than a
    // null dereference below.
    if (info.archive == nullptr) {
        return false;
    }
    run.detail = ReadArchiveVersion(*info.archive);
    return true;
}

bool Stamp(UpdateRun& run)
{
    ArchiveInfo info = run.manager.GetArchiveInfo(run.options.words[1]);
    if (info.archive == nullptr) {
        return false;
    }
    run.detail = WriteArchiveVersion(*info.archive, run.options.words[2]);
    return !FileSystemHasFailed();
}

// The plan builders over a manifest file; with "--with-size" they get a size to fill.
bool Collect(UpdateRun& run, bool assets)
{
    ManifestGroupList groups;
    if (!ReadManifest(run.options.words[1], groups)) {
        return false;
    }
    // The manager borrows the address of a local list, so the pointer is cleared again before this
    // function returns; the manager lives longer than the list.
    run.manager.manifest = &groups;
    DownloadPlan plan;
    // Stays -1 when no size was asked for, which tells that case from a real size of 0 in the
    // detail.
    int64_t size = -1;
    int64_t* sizePointer = run.options.Has("--with-size") ? &size : nullptr;
    const int32_t count = assets ? run.manager.CollectAssetDownloads(plan, sizePointer)
                                 : run.manager.CollectSystemDownloads(plan, sizePointer);
    run.manager.manifest = nullptr;
    // Count and size come first, then one "key:name" per planned file. Two files a and b under the
    // key "data", with no size asked for, read "2 -1 data:a data:b".
    run.detail = FormatString("%d %" PRId64, count, size);
    for (const auto& entry : plan) {
        for (const std::string& name : entry.second) {
            run.detail += " " + entry.first + ":" + name;
        }
    }
    return true;
}

bool CollectSystem(UpdateRun& run)
{
    return Collect(run, false);
}

bool CollectAssets(UpdateRun& run)
{
    return Collect(run, true);
}

// The most memory the process has held at once, in bytes; 0 when it cannot be asked.
uint64_t PeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters;
    // Windows requires the structure's size to be set before the call.
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    // The two peaks measure different things, committed memory and resident memory, so the larger
    // one is reported.
    return uint64_t(counters.PeakPagefileUsage > counters.PeakWorkingSetSize ? counters.PeakPagefileUsage
                                                                              : counters.PeakWorkingSetSize);
}

// The result is true whatever the manager answers; the count and size in detail carry the outcome.
bool UpdateSize(UpdateRun& run)
{
    int64_t size = 0;
    const int32_t count = run.manager.RequestUpdateSize(&size);
    run.detail = FormatString("%d %" PRId64, count, size);
    return true;
}

// The launcher's order: archives fetched or patched, then the stale files of the manifest.
bool Update(UpdateRun& run)
{
    ManifestGroupList groups;
    if (!ReadManifest(run.options.words[1], groups)) {
        return false;
    }
    run.manager.manifest = &groups;
    DownloadPlan plan;
    int64_t size = 0;
    // Runs before the plan is collected, so the plan is drawn up against the archives as the
    // updaters left them.
    const bool archives = run.manager.RunArchiveUpdaters();
    const int32_t count = run.manager.CollectSystemDownloads(plan, &size) + run.manager.CollectAssetDownloads(plan, nullptr);
    run.detail = FormatString("%d", count);
    // If an updater failed, the plan is still collected and its count reported, but nothing from
    // it is downloaded and the result is false.
    const bool done = archives && run.manager.DownloadAll(plan);
    run.manager.manifest = nullptr;
    return done;
}

// One row of the command table. operands is a minimum: further words are accepted, which the
// multi-file downloads rely on.
struct UpdateCommand {
    const char* name;
    size_t operands;
    UpdateOperation run;
};

// The operations index words without checking, so each row's operand count must cover the highest
// index its function reads unconditionally.
const UpdateCommand kUpdateCommands[] = {
    {"download-system", 1, DownloadSystem}, {"download-archive", 2, DownloadArchive},
    {"resume", 1, Resume},                  {"fetch-archive", 2, FetchArchive},
    {"apply-delta", 2, ApplyDelta},         {"find-delta", 1, FindDelta},
    {"archive-updaters", 0, ArchiveUpdaters}, {"remove-obsolete", 1, RemoveObsolete},
    {"compact", 0, Compact},                {"version", 1, Version},
    {"stamp", 2, Stamp},
    {"update-size", 0, UpdateSize},         {"update", 1, Update},
    {"collect-system", 1, CollectSystem},   {"collect-assets", 1, CollectAssets},
};

// Sets up the file system, log and network client, runs the operation, then prints the result. The
// globals are pointed at locals of this function, so each has to be reset before those locals die.
int RunWith(const UpdateCommand& command, const ToolOptions& options)
{
    // Done before anything is opened, so that relative paths for the logs, the manifest and the
    // cache all start from this directory. The change lasts for the rest of the process.
    if (options.Has("--dir") &&
        !SetCurrentDirectoryW(Utf8ToWide(options.Get("--dir")).c_str())) {
        std::fprintf(stderr, "asset_tool: cannot enter %s\n", options.Get("--dir").c_str());
        return kToolUsage;
    }
    CKest::FileALDirect* plain = g_fileSystem;
    CountingFileSystem counting(options.GetInt("--crash-after-ops", 0), options.Get("--fail-op"),
                                options.Get("--op-log"));
    // From here on, work done through the global file system is counted and can be made to fail.
    // The earlier one is kept in plain and put back at the end.
    g_fileSystem = &counting;
    LogFile log;
    if (options.Has("--log")) {
        log.Open(options.Get("--log"), true);
        log.SetMinLevel(LogFile::kLevelTrace);
        g_assetInternet.SetLog(&log);
    }
    const std::string server = options.Get("--server", "127.0.0.1");
    g_assetInternet.Setup("ZURIR", server, server, int32_t(options.GetInt("--port", 80)), false);
    UpdateProgress progress(options.GetInt("--cancel-after-bytes", -1));
    bool result = false;
    // The JSON value for lists: null means that loading was not asked for, as opposed to a load
    // that failed.
    const char* lists = "null";
    std::string detail;
    {
        // The inner scope destroys both managers while the counting file system and the client are
        // still in place, so any file work in their destructors is included in the printed count.
        CKest::ArchiveAssetManager manager("cache");
        manager.SetLog(options.Has("--log") ? &log : nullptr);
        manager.progressCallback = &progress;
        // --aside installs a second manager, silent, while the command runs on the first: the
        // command must still report to and stop on its own manager's callback.
        CKest::ArchiveAssetManager aside("cache");
        g_assetManager = options.Has("--aside") ? &aside : &manager;
        if (options.Has("--no-checks")) {
            manager.Initialise(false, false);
        }
        // Archives named in --open are ensured before the lists are loaded and before the command
        // runs.
        for (const std::string& archive : SplitList(options.Get("--open"))) {
            manager.EnsureArchive(archive);
        }
        if (options.Has("--load-lists")) {
            lists = manager.LoadHashCaches() ? "true" : "false";
        }
        UpdateRun run{options, manager, std::string()};
        result = command.run(run);
        // Copied out because run ends with this scope, but the text is printed after it.
        detail = run.detail;
        g_assetManager = nullptr;
    }
    g_assetInternet.Close();
    // Detaches the client from the log, which is a local about to be destroyed.
    g_assetInternet.SetLog(nullptr);
    std::printf("{\"result\": %s, \"detail\": %s, \"lists\": %s, \"operations\": %" PRId64
                ", \"archive_failed\": %s, \"peak_memory\": %" PRIu64 ", \"progress\": %s}\n",
                result ? "true" : "false", QuoteJson(detail).c_str(), lists, counting.Operations(),
                FileSystemHasFailed() ? "true" : "false", PeakMemory(), progress.ToJson().c_str());
    g_fileSystem = plain;
    // A failed operation still exits with 0; callers have to read "result" in the JSON.
    return kToolOk;
}

}  // namespace

// Looks the command up by exact name. words must not be empty, which main checks.
int RunUpdateCommand(const ToolOptions& options)
{
    for (const UpdateCommand& command : kUpdateCommands) {
        if (options.words[0] == command.name) {
            // The extra 1 is for the command word: "stamp" needs two operands, so three words.
            // This check is what makes the fixed word indexes in the operations valid.
            if (options.words.size() < command.operands + 1) {
                std::fprintf(stderr, "asset_tool: %s needs %zu operands\n", command.name, command.operands);
                return kToolUsage;
            }
            return RunWith(command, options);
        }
    }
    std::fprintf(stderr, "asset_tool: unknown command %s\n", options.words[0].c_str());
    return kToolUsage;
}
