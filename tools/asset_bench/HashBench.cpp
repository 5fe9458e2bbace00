// The hashing floor under this platform beside HashFile: over the files a list names (one path a
// line), a bare CreateFileW / ReadFile / MD5 / CloseHandle loop with HashFile's block size, and
// HashFile itself through the plain file system, taking turns for the given number of rounds.
//   hash_bench.exe LIST [rounds]
// Prints one JSON line per round: {"floor": seconds, "hashfile": seconds, "bytes": n, "files": n}.
#include "framework/assets/AssetHashing.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"
#include "tools/archive_bench/BenchClock.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double FloorRound(const std::vector<std::wstring>& paths, uint64_t& bytes)
{
    std::vector<uint8_t> buffer(kHashBlock);
    bytes = 0;
    BenchClock clock;
    for (const std::wstring& path : paths) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        MD5 context;
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) {
            context.Update(buffer.data(), got);
            bytes += got;
        }
        CloseHandle(file);
        context.Final();
    }
    return clock.Seconds();
}

double HashFileRound(const std::vector<std::string>& paths, uint64_t& bytes)
{
    bytes = 0;
    BenchClock clock;
    for (const std::string& path : paths) {
        MD5 context;
        Hash16 hash;
        bytes += HashFile(context, hash, path, *g_fileSystem);
    }
    return clock.Seconds();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hash_bench LIST [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    std::ifstream list(argv[1]);
    std::vector<std::string> paths;
    std::vector<std::wstring> widePaths;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) {
            paths.push_back(line);
            widePaths.push_back(Utf8ToWide(line));
        }
    }
    CreateFileALDirect();
    for (int round = 0; round < rounds; ++round) {
        uint64_t floorBytes = 0;
        uint64_t hashBytes = 0;
        const double floorSeconds = FloorRound(widePaths, floorBytes);
        const double hashSeconds = HashFileRound(paths, hashBytes);
        std::printf("{\"floor\": %.6f, \"hashfile\": %.6f, \"bytes\": %llu, \"files\": %zu}\n", floorSeconds,
                    hashSeconds, static_cast<unsigned long long>(hashBytes), paths.size());
        if (floorBytes != hashBytes) {
            std::printf("{\"error\": \"the loops read %llu and %llu bytes\"}\n",
                        static_cast<unsigned long long>(floorBytes), static_cast<unsigned long long>(hashBytes));
            return 1;
        }
    }
    DestroyFileALDirect();
    return 0;
}
