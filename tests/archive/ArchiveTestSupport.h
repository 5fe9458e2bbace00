// Shared pieces of the archive tests: a fixture with its own temporary folder and a clear
// FileSystemLastError, host-file helpers, member store and read helpers, and a reader of raw
// records written from the format description. Test thread only.
#pragma once

#include "framework/fileal/ArchiveFileSystem.h"
#include "framework/fileal/ArchiveWriteCounter.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The folder goes only here, once the derived fixture has closed its archives.
    ~ArchiveTest() override;

    // A path in this test's folder.
    std::string Path(const std::string& name) const;

    ScratchFolder m_folder;
};

Bytes ReadHost(const std::string& path);
// The host file of an open engine: the engine closes it (it does not share the file while
// open), it is read, and the engine opens it again.
Bytes ReadOpenHost(ArchiveFileSystem& archive, const std::string& path);
void WriteHost(const std::string& path, const Bytes& bytes);
void CopyHost(const std::string& from, const std::string& to);

// Deterministic contents; compressible ones deflate well, the others hardly at all.
Bytes Pattern(uint32_t seed, size_t length, bool compressible);

// Stores through a handle in write mode; true when no failure was recorded.
bool StoreMember(ArchiveFileSystem& archive, const std::string& path, const Bytes& contents);
// Reads a whole member through a handle in read mode; false when it cannot be opened.
bool ReadMember(ArchiveFileSystem& archive, const std::string& path, Bytes& contents);
// Every member path and its contents; false when any member cannot be read.
bool ReadAllMembers(ArchiveFileSystem& archive, std::map<std::string, Bytes>& members);

// An engine whose host file performs only the first `limit` writes (all when negative) and
// counts every write into *counter.
std::unique_ptr<ArchiveFileSystem> MakeLimitedEngine(int64_t limit, int64_t* counter);

// One record of a host file as the format describes it.
struct RawRecord {
    int64_t tagOffset = 0;
    int32_t tag = 0;
    int32_t size = 0;
    int32_t parent = 0;
    int32_t id = 0;
    int32_t state = 0;
    int32_t flags = 0;
    int32_t level = 0;
    int32_t uncompressedSize = 0;
    int64_t offset = 0;
    int32_t storedLength = 0;
    std::string name;
};

// The records of every block of a well-formed host file, in chain order.
std::vector<RawRecord> ReadRawRecords(const Bytes& host);
// The free (state 1) records among them.
std::vector<RawRecord> FreeRecords(const Bytes& host);
