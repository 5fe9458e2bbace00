// Benchmark of the up-to-date decisions, run by run_bench.py beside the asset-server fixture in
// a folder that holds N loose files "f<i>.bin", the hash lists and "cache/common.arc":
//   uptodate_bench.exe <port> <count>
// Prints the best of three rounds of IsSystemFileUpToDate over every file (a fresh manager per
// round) against a bare CreateFileW / ReadFile / MD5 loop, the two taking turns, and the cost
// per item of GetArchiveFileState, ParseManifest and OpenArchive with pruning at 1,000, 10,000
// and 40,000.
#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/AssetHashing.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/ManifestParser.h"
#include "framework/fileal/FileALDirect.h"
#include "tools/archive_bench/BenchClock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 3;

// Compares the engine's check of loose files with a plain read-and-hash loop, then measures
// per-item costs on generated archives of growing size. main sets up the file layer and the
// connection, takes a copy of the known hashes, and runs EngineRound and BareRound over the same
// file names. StoreCosts then fills a temporary archive's hash store, times the state query, the
// reopening and the manifest parse, and deletes what it made. The global manager pointer is shared
// by these steps, so one manager is in use at a time.
std::string FileName(int i)
{
    char name[32];
    // Pads to five digits, so 7 gives "f00007.bin".
    std::snprintf(name, sizeof(name), "f%05d.bin", i);
    return name;
}

std::unique_ptr<CKest::ArchiveAssetManager> FreshManager()
{
    std::unique_ptr<CKest::ArchiveAssetManager> manager(new CKest::ArchiveAssetManager("cache"));
    // The global borrows the object that the returned pointer owns. It is set before Initialise
    // runs, and callers reset it to null before their manager is destroyed, so it does not dangle.
    g_assetManager = manager.get();
    manager->Initialise(false, true);
    return manager;
}

double EngineRound(int count, int& current)
{
    std::unique_ptr<CKest::ArchiveAssetManager> manager = FreshManager();
    // Loading stays outside the timed part, so the clock covers the checks alone.
    if (!manager->LoadHashCaches()) {
        std::printf("hash lists did not load\n");
        std::exit(1);
    }
    current = 0;
    BenchClock clock;
    for (int i = 0; i < count; ++i) {
        current += manager->IsSystemFileUpToDate("@" + FileName(i)) ? 1 : 0;
    }
    double seconds = clock.Seconds();
    g_assetManager = nullptr;
    return seconds;
}

double BareRound(int count, const std::set<Hash16>& known, int& current)
{
    std::vector<uint8_t> buffer(32768);
    current = 0;
    BenchClock clock;
    for (int i = 0; i < count; ++i) {
        std::string name = FileName(i);
        std::wstring wide(name.begin(), name.end());
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // A file that cannot be opened is left out of the count of current files.
            continue;
        }
        MD5 context;
        context.Init();
        // The name is hashed ahead of the contents, so two files with equal bytes but different
        // names give different hashes. The order matters for matching the known set.
        context.Update(name.data(), name.size());
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
            context.Update(buffer.data(), got);
        }
        CloseHandle(file);
        context.Final();
        Hash16 hash;
        std::memcpy(hash.bytes, context.Digest(), 16);
        current += known.count(hash) != 0 ? 1 : 0;
    }
    return clock.Seconds();
}

void StoreCosts(int items)
{
    std::unique_ptr<CKest::ArchiveAssetManager> manager = FreshManager();
    manager->LoadHashCaches();
    std::string archive = "bench" + std::to_string(items);
    manager->EnsureArchive(archive);
    HashCache* store = manager->GetArchiveInfo(archive).storeHashes;
    Hash16 hash;
    for (int i = 0; i < items; ++i) {
        std::memset(hash.bytes, 0, 16);
        // The first four bytes hold the index, which makes each hash unique, and the 1 in the last
        // byte keeps the one for index 0 from being all zeros. Index 258 gives 02 01 00 00, then
        // zeros, then 01.
        std::memcpy(hash.bytes, &i, sizeof(i));
        hash.bytes[15] = 1;
        store->Set("m/" + FileName(i), hash);
    }
    BenchClock clock;
    int stale = 0;
    for (int i = 0; i < items; ++i) {
        stale += manager->GetArchiveFileState("m/" + FileName(i), archive) == ArchiveFileState::Stale ? 1 : 0;
    }
    double stateSeconds = clock.Seconds();
    // Closed first, so that the timed call really opens the archive again.
    manager->CloseArchive(archive);
    clock.Restart();
    manager->OpenArchive(archive + ".arc", archive);
    double openSeconds = clock.Seconds();
    std::list<std::string> left;
    // Counts the names still stored after the open; it runs once the clock has been read, so it
    // adds nothing to the timing.
    manager->GetArchiveInfo(archive).storeHashes->ListNames(left);

    std::string document = "<manifest><group archive='poker'>";
    for (int i = 0; i < items; ++i) {
        document += "<file>m/" + FileName(i) + "</file>";
    }
    document += "</group></manifest>";
    {
        // The inner block ends the life of the writing handle before ParseManifest opens the same
        // member.
        ScopedFile member(manager->GetArchiveInfo("common").archive->OpenWrite("bench-manifest.xml"));
        member.Get()->Write(document.data(), static_cast<int32_t>(document.size()));
    }
    ManifestGroupList list;
    clock.Restart();
    bool parsed = ParseManifest(list, "bench-manifest.xml", kManifestWindows);
    double parseSeconds = clock.Seconds();
    // Removes the generated member and archive, so the next size does not start with leftovers.
    manager->GetArchiveInfo("common").archive->Delete("bench-manifest.xml");
    manager->DeleteArchive(archive);
    g_assetManager = nullptr;
    // Seconds become microseconds per item: 0.05 s over 10,000 items is 5 us.
    std::printf("items %6d: GetArchiveFileState %.3f us/item (%d stale, no request), "
                "OpenArchive with pruning %.3f us/item (%zu left), ParseManifest %.3f us/item (%s)\n",
                items, stateSeconds * 1e6 / items, stale, openSeconds * 1e6 / items, left.size(),
                parseSeconds * 1e6 / items, parsed ? "ok" : "failed");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: uptodate_bench <port> <count>\n");
        return 2;
    }
    int port = std::atoi(argv[1]);
    int count = std::atoi(argv[2]);
    CreateFileALDirect();
    g_assetInternet.Setup("ZURIR", "127.0.0.1", "127.0.0.1", port, false);
    if (!g_assetInternet.Initialise()) {
        std::printf("fixture does not answer\n");
        return 1;
    }
    std::set<Hash16> known;
    {
        std::unique_ptr<CKest::ArchiveAssetManager> manager = FreshManager();
        manager->LoadHashCaches();
        known = manager->GetKnownHashes();
        g_assetManager = nullptr;
    }
    int engineCurrent = 0;
    int bareCurrent = 0;
    BareRound(count, known, bareCurrent);
    // The rounds take turns, so both meet the same load on a busy machine.
    double engine = 0;
    double bare = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double engineSeconds = EngineRound(count, engineCurrent);
        const double bareSeconds = BareRound(count, known, bareCurrent);
        engine = round == 0 ? engineSeconds : std::min(engine, engineSeconds);
        bare = round == 0 ? bareSeconds : std::min(bare, bareSeconds);
        std::printf("round %d: engine %.3f s, bare loop %.3f s\n", round + 1, engineSeconds, bareSeconds);
    }
    std::printf("IsSystemFileUpToDate over %d files: best %.3f s (%d current); bare loop best %.3f s (%d current); "
                "ratio %.3f\n",
                count, engine, engineCurrent, bare, bareCurrent, engine / bare);
    PrintResult("IsSystemFileUpToDate / bare hashing loop, time", Figure(engine, 3, "s"), Figure(bare, 3, "s"),
                engine / bare, 1.2, true);
    std::fflush(stdout);
    for (int items : {1000, 10000, 40000}) {
        StoreCosts(items);
    }
    return engineCurrent == count ? 0 : 1;
}
