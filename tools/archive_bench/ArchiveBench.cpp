// Benchmark of the archive container: stores N members of 1 to 200 KB, rewrites 10% of them
// with sizes changed by up to 20% for R rounds with some deletes and adds, reads everything
// back and runs quick compaction, timing each against bare zlib on the same bytes, measures how
// quick compaction's cost per moved member changes as the member count doubles, and what a
// flush at each commit would cost. Usage: archive_bench [members] [rounds] [folder].
#include "BenchClock.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/FileALArchive.h"
#include "framework/fileal/FileALDirect.h"

#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The seed and size are enough for FillContents to produce a member's bytes again, so the
// benchmark can check every load without keeping the contents in memory.
struct Member {
    uint32_t seed;
    size_t size;
};

// Running sum of time and bytes for one kind of operation. The rate is in decimal megabytes, and a
// total with no measured time gives 0 instead of dividing by zero.
struct Totals {
    double seconds = 0;
    double bytes = 0;
    double MegabytesPerSecond() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
};

// The fixed start makes sizes, seeds and member choices repeat from run to run with the same
// arguments. An extra call to Next anywhere shifts all the values drawn after it.
uint32_t g_random = 12345;

// Linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat after
// short periods, so the lowest eight are dropped, which leaves values from 0 to 16777215.
uint32_t Next()
{
    g_random = g_random * 1103515245u + 12345u;
    return g_random >> 8;
}

// Spreads members over nested folders while the full index in the file name keeps paths unique.
// Index 123 gives group23/sub4/member00123.bin, since 123 % 50 is 23 and 123 % 7 is 4.
std::string MemberPath(int index)
{
    char path[64];
    std::snprintf(path, sizeof(path), "group%02d/sub%d/member%05d.bin", index % 50, index % 7, index);
    return path;
}

// Reference time for compressing the bytes in one call. The clock also covers setting up zlib,
// sizing the output and tearing down. The result stays in out, where main hands it to BareInflate.
double BareDeflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    BenchClock clock;
    z_stream s = {};
    deflateInit2(&s, 5, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    // The output has to take everything in a single deflate call, as there is no loop to drain it.
    // The extra 64 bytes leave room beyond the bound for what the sync flush appends.
    out.resize(deflateBound(&s, static_cast<uLong>(in.size())) + 64);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // A sync flush pushes out all pending data up to a byte boundary but writes no final block and
    // no checksum. The result therefore never reaches a stream end, and BareInflate does not look
    // for one.
    deflate(&s, Z_SYNC_FLUSH);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return clock.Seconds();
}

// Counterpart of BareDeflate. The caller must pass the uncompressed length, because the output is
// sized to exactly that and inflate is called once.
double BareInflate(const std::vector<uint8_t>& in, size_t size, std::vector<uint8_t>& out)
{
    BenchClock clock;
    out.resize(size);
    z_stream s = {};
    inflateInit2(&s, 15);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_SYNC_FLUSH);
    inflateEnd(&s);
    return clock.Seconds();
}

// Replaces or adds one member. Success is judged after Close, so an error recorded while the file
// is being closed counts as well as an earlier one.
bool Store(CKest::FileALArchive& archive, const std::string& path, const std::vector<uint8_t>& bytes)
{
    CKest::IFile* file = archive.OpenWrite(path);
    if (!file)
        return false;
    file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file->Close();
    return !FileSystemHasFailed();
}

// Reads a whole member into bytes, resizing the buffer to the member's size. A member that cannot
// be opened or a read that comes back short gives false.
bool Load(CKest::FileALArchive& archive, const std::string& path, std::vector<uint8_t>& bytes)
{
    ScopedFile file(archive.OpenRead(path));
    if (file.IsEmpty())
        return false;
    bytes.resize(static_cast<size_t>(file.Get()->Size()));
    return file.Read(bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
}

// Reads the size from the directory entry without opening the file, so it also works while an
// archive object holds it open. A path that cannot be queried gives 0.
int64_t GetFileSizeFromPath(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(std::wstring(path.begin(), path.end()).c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 would not
    // give the upper part of the size.
    return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Gives 1024 to 204799 bytes: the remainder is at most 203775, and the smallest size is added to
// it.
size_t RandomSize()
{
    return 1024 + Next() % (199 * 1024);
}

// Microseconds that a flush adds to each store: appending stored-size pieces to a plain file
// with FlushFileBuffers after each (as a commit barrier would), against the same without.
double FlushCost(const std::string& path, size_t storedSize)
{
    // Pass 0 writes without flushing and pass 1 flushes after each piece, and the difference is
    // spread over the rounds. With 0.1 s and 0.3 s the result is 0.2 / 200 * 1e6 = 1000
    // microseconds.
    const int rounds = 200;
    std::vector<char> piece(storedSize, 'x');
    double seconds[2] = {0, 0};
    for (int flush = 0; flush < 2; ++flush) {
        // CREATE_ALWAYS empties the file, so both passes append to a file that starts at length
        // zero.
        HANDLE h = CreateFileHandle(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return -1;
        BenchClock clock;
        for (int i = 0; i < rounds; ++i) {
            DWORD written = 0;
            WriteFile(h, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
            if (flush)
                FlushFileBuffers(h);
        }
        seconds[flush] = clock.Seconds();
        CloseHandle(h);
    }
    DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
    return (seconds[1] - seconds[0]) / rounds * 1e6;
}

// Quick compaction of archives of n equal members with every other member of the first half
// deleted, so the last quarter moves down one member at a time into exact holes; prints the cost
// per moved member for doubling n, which stays flat when compaction is linear in the members.
bool CompactionScaling(int base, const std::string& folder)
{
    const std::string path = folder + "\\archive_bench_scaling.arc";
    std::vector<uint8_t> contents(600);
    double firstPerMove = 0;
    // Runs four sizes: a base of 250 gives 250, 500, 1000 and 2000 members. Each size starts from
    // a newly created archive, so the passes do not influence one another.
    for (int n = base; n <= 8 * base; n *= 2) {
        DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
        CKest::FileALArchive* archive = CKest::FileALArchive::Create(path);
        if (!archive)
            return false;
        for (int i = 0; i < n; ++i) {
            // Random bytes hardly compress, which keeps the stored sizes of the members about
            // equal. The holes left by the deletes then fit the members that move into them.
            for (uint8_t& byte : contents)
                byte = static_cast<uint8_t>(Next());
            if (!Store(*archive, MemberPath(i), contents)) {
                delete archive;
                return false;
            }
        }
        // Deletes the even indices below n / 2. For n = 1000 that is 0, 2, ... 498, or 250 holes,
        // the same n / 4 that divides the time below.
        for (int i = 0; i < n / 2; i += 2)
            archive->Delete(MemberPath(i));
        const int64_t sizeBefore = GetFileSizeFromPath(path);
        BenchClock clock;
        const bool cut = archive->GetArchive()->Compact(true);
        const double seconds = clock.Seconds();
        // The archive is closed before the host size is read for the printed line, so whatever
        // closing does to the file is part of the second figure.
        delete archive;
        const double perMove = seconds / (n / 4) * 1e6;
        // Still zero only in the first pass, which thus becomes the base for the printed factors
        // and shows x1.000 itself.
        if (firstPerMove == 0)
            firstPerMove = perMove;
        std::printf("scaling: %5d members, quick compaction %.3f s, %.1f us per moved member (x%.3f of the first), "
                    "cut %s, host %lld -> %lld bytes\n",
                    n, seconds, perMove, perMove / firstPerMove, cut ? "yes" : "no",
                    static_cast<long long>(sizeBefore), static_cast<long long>(GetFileSizeFromPath(path)));
    }
    DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
    return !FileSystemHasFailed();
}

}  // namespace

// The phases build on each other: store, rewrite rounds, reopen, load, quick and full compaction,
// and a last read of everything. The members map mirrors what the archive should hold throughout,
// and the loads compare against it. The scaling and flush measurements then use files of their
// own.
int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string folder = argc > 3 ? argv[3] : ".";
    const std::string path = folder + "\\archive_bench.arc";
    CreateFileALDirect();
    // Removes an archive left by an earlier run, since Create also opens an existing file, as the
    // reopening further down relies on.
    DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
    CKest::FileALArchive* archive = CKest::FileALArchive::Create(path);
    if (!archive) {
        std::printf("cannot create %s\n", path.c_str());
        return 1;
    }

    std::map<int, Member> members;
    std::vector<uint8_t> contents;
    std::vector<uint8_t> deflated;
    std::vector<uint8_t> inflated;
    Totals store, bareDeflate, firstTenth, lastTenth;
    for (int i = 0; i < count; ++i) {
        // Braced initialisers are evaluated left to right, so the seed is drawn before the size
        // and the sequence stays the same whatever the compiler.
        const Member m = {Next(), RandomSize()};
        FillContents(m.seed, m.size, contents);
        bareDeflate.seconds += BareDeflate(contents, deflated);
        bareDeflate.bytes += static_cast<double>(m.size);
        BenchClock clock;
        if (!Store(*archive, MemberPath(i), contents)) {
            std::printf("store failed: %s\n", GetFileSystemError().ToString().c_str());
            return 1;
        }
        const double seconds = clock.Seconds();
        store.seconds += seconds;
        store.bytes += static_cast<double>(m.size);
        // Picks the extra total for the first or last tenth. Here store merely stands for neither,
        // as it has already been counted, and the test below keeps it from being added twice. With
        // 5000 members the tenths are 0 to 499 and 4500 to 4999.
        Totals& tenth = i < count / 10 ? firstTenth : i >= count - count / 10 ? lastTenth : store;
        if (&tenth != &store) {
            tenth.seconds += seconds;
            tenth.bytes += static_cast<double>(m.size);
        }
        members[i] = m;
    }
    std::printf("store:   %d members, %.1f MB in %.2f s = %.1f MB/s; bare deflate %.1f MB/s; ratio %.3f\n", count,
                store.bytes / 1e6, store.seconds, store.MegabytesPerSecond(), bareDeflate.MegabytesPerSecond(),
                store.MegabytesPerSecond() / bareDeflate.MegabytesPerSecond());
    PrintResult("archive store / bare deflate", Figure(store.MegabytesPerSecond(), 1, "MB/s"),
                Figure(bareDeflate.MegabytesPerSecond(), 1, "MB/s"),
                store.MegabytesPerSecond() / bareDeflate.MegabytesPerSecond(), 0.97);
    std::printf("store:   first tenth %.1f MB/s, last tenth %.1f MB/s\n", firstTenth.MegabytesPerSecond(),
                lastTenth.MegabytesPerSecond());

    // Added members take indices that were never used, so an add creates a new path and does not
    // bring back a deleted one.
    int nextIndex = count;
    for (int round = 0; round < rounds; ++round) {
        Totals rewrite;
        int deletes = 0;
        int adds = 0;
        BenchClock roundClock;
        for (int j = 0; j < count / 10; ++j) {
            auto it = members.begin();
            // Map iterators advance step by step, so a pick costs time in proportion to the index.
            // It happens before the clock starts. The same member may be picked more than once in
            // a round.
            std::advance(it, Next() % members.size());
            Member& m = it->second;
            const int change = static_cast<int>(Next() % 41) - 20;
            // The change is computed in signed arithmetic so that shrinking works, and the
            // unsigned sum wraps back to the right value. A size of 10000 with a change of -15
            // gives 10000 - 1500 = 8500. The lower bound keeps repeated shrinking from going below
            // 1024 bytes.
            m.size = std::max<size_t>(1024, m.size + static_cast<size_t>(static_cast<long>(m.size) * change / 100));
            m.seed = Next();
            FillContents(m.seed, m.size, contents);
            BenchClock clock;
            if (!Store(*archive, MemberPath(it->first), contents)) {
                std::printf("rewrite failed: %s\n", GetFileSystemError().ToString().c_str());
                return 1;
            }
            rewrite.seconds += clock.Seconds();
            rewrite.bytes += static_cast<double>(m.size);
        }
        // Each delete is paired with an add, so the member count stays constant: 5000 members see
        // 51 of each per round.
        for (int j = 0; j < count / 100 + 1; ++j) {
            auto it = members.begin();
            std::advance(it, Next() % members.size());
            // The path is built from the iterator's key, so this has to come before the erase that
            // invalidates the iterator.
            archive->Delete(MemberPath(it->first));
            members.erase(it);
            ++deletes;
            const Member m = {Next(), RandomSize()};
            FillContents(m.seed, m.size, contents);
            Store(*archive, MemberPath(nextIndex), contents);
            members[nextIndex++] = m;
            ++adds;
        }
        std::printf("round %2d: rewrote %d at %.1f MB/s, %d deletes, %d adds, %.2f s, free %lld\n", round + 1,
                    count / 10, rewrite.MegabytesPerSecond(), deletes, adds, roundClock.Seconds(),
                    static_cast<long long>(archive->GetArchive()->FreeSpace()));
    }

    // Closing and opening again makes the loads below work on an archive read back from disk, not
    // on the state the writes left in memory.
    delete archive;
    BenchClock reopenClock;
    archive = CKest::FileALArchive::Create(path);
    std::printf("reopen:  %.3f s\n", reopenClock.Seconds());
    if (!archive)
        return 1;
    Totals load, bareInflate;
    for (const auto& item : members) {
        FillContents(item.second.seed, item.second.size, contents);
        // The compressed input for the bare inflate is made again here, and its time is discarded.
        BareDeflate(contents, deflated);
        bareInflate.seconds += BareInflate(deflated, contents.size(), inflated);
        bareInflate.bytes += static_cast<double>(contents.size());
        BenchClock clock;
        if (!Load(*archive, MemberPath(item.first), inflated) || inflated != contents) {
            std::printf("load of %s failed\n", MemberPath(item.first).c_str());
            return 1;
        }
        load.seconds += clock.Seconds();
        load.bytes += static_cast<double>(contents.size());
    }
    std::printf("load:    %.1f MB in %.2f s = %.1f MB/s; bare inflate %.1f MB/s; ratio %.3f\n", load.bytes / 1e6,
                load.seconds, load.MegabytesPerSecond(), bareInflate.MegabytesPerSecond(),
                load.MegabytesPerSecond() / bareInflate.MegabytesPerSecond());
    PrintResult("archive load / bare inflate", Figure(load.MegabytesPerSecond(), 1, "MB/s"),
                Figure(bareInflate.MegabytesPerSecond(), 1, "MB/s"),
                load.MegabytesPerSecond() / bareInflate.MegabytesPerSecond(), 0.95);

    const int64_t freeBefore = archive->GetArchive()->FreeSpace();
    // Taken before any compaction, so it counts free space inside the archive too. The flush
    // measurement divides it by the member count for an average piece size.
    const double storedBytes = static_cast<double>(GetFileSizeFromPath(path));
    BenchClock compactClock;
    const bool cut = archive->GetArchive()->Compact(true);
    std::printf("compact: quick form %.2f s, cut %s, free %lld -> %lld\n", compactClock.Seconds(), cut ? "yes" : "no",
                static_cast<long long>(freeBefore), static_cast<long long>(archive->GetArchive()->FreeSpace()));
    delete archive;
    archive = CKest::FileALArchive::Create(path);
    if (!archive)
        return 1;
    const int64_t sizeBefore = GetFileSizeFromPath(path);
    compactClock.Restart();
    archive->GetArchive()->Compact(false);
    const double fullSeconds = compactClock.Seconds();
    const int64_t freeAfter = archive->GetArchive()->FreeSpace();
    // The archive has to be closed before sizeAfter is read, so that the size is the one the
    // finished file has.
    delete archive;
    const int64_t sizeAfter = GetFileSizeFromPath(path);
    std::printf("compact: full form %.2f s, host %lld -> %lld bytes, free %lld\n", fullSeconds,
                static_cast<long long>(sizeBefore), static_cast<long long>(sizeAfter), static_cast<long long>(freeAfter));
    archive = CKest::FileALArchive::Create(path);
    if (!archive)
        return 1;
    // Compaction moves stored members, so each one is loaded and compared once more. This pass is
    // not timed.
    for (const auto& item : members) {
        FillContents(item.second.seed, item.second.size, contents);
        if (!Load(*archive, MemberPath(item.first), inflated) || inflated != contents) {
            std::printf("after compaction the load of %s failed\n", MemberPath(item.first).c_str());
            return 1;
        }
    }
    delete archive;

    // The largest archive here has eight times the base: a count of 5000 gives 2500 to 20000
    // members, and a count below 500 still starts at 250.
    if (!CompactionScaling(std::max(250, count / 2), folder)) {
        std::printf("scaling: failed: %s\n", GetFileSystemError().ToString().c_str());
        return 1;
    }

    // Uses the initial store phase alone, because the rewrite rounds keep totals of their own.
    const double perStore = store.seconds / count * 1e6;
    const double flush = FlushCost(folder + "\\archive_bench.flush", static_cast<size_t>(storedBytes / count));
    std::printf("flush:   a flush after each stored member adds %.0f us to a store of %.0f us (%.0f%%)\n", flush,
                perStore, flush / perStore * 100);
    DeleteFileW(std::wstring(path.begin(), path.end()).c_str());
    DestroyFileALDirect();
    return FileSystemHasFailed() ? 1 : 0;
}
