// The engine of one archive host file: its directory blocks and tables in memory, path lookup,
// member opening and reading, storing and deletion with space reuse, and compaction. One object
// per archive; every operation that touches the tables holds the object's recursive lock, so up
// to three updater threads may share it. Failures go to FileSystemLastError (ArchiveErrors.h).
#pragma once

#include "framework/core/Mutex.h"
#include "framework/fileal/ArchiveBuffers.h"
#include "framework/fileal/ArchiveFormat.h"
#include "framework/fileal/ArchiveHostFile.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ArchiveFileHandle;
class ArchiveFreeIndex;

// One directory block as read or written: header fields, where it lies and its whole body.
// The body always holds the same bytes as the host file.
struct DirectoryBlock {
    int32_t kind = ArchiveFormat::kBlockKind;
    int32_t bodySize = 0;
    int64_t next = 0;
    int64_t hostOffset = 0;
    int64_t usedLength = 0;
    std::vector<uint8_t> body;
    // The tag offset of the slot appended last while the host still has the end tag there,
    // or -1: the slot's first write brings its record and the end tag behind it at once.
    int64_t unwrittenSlot = -1;
};

// The place of a record in a block body: the record starts at bodyOffset, its tag 4 bytes before.
struct RecordSlot {
    DirectoryBlock* block = nullptr;
    int32_t bodyOffset = 0;
    int32_t slotSize = 0;
};

struct DirectoryRecord : ArchiveFormat::DirectoryFields {
    RecordSlot slot;
};

struct FileRecord : ArchiveFormat::FileFields {
    RecordSlot slot;
};

struct DirectoryEntry {
    int32_t kind = 0;  // 1 directory, 2 file
    DirectoryRecord* directory = nullptr;
    FileRecord* file = nullptr;
};

typedef std::map<std::string, DirectoryEntry> DirectoryTable;

class ArchiveFileSystem {
public:
    ArchiveFileSystem();
    // The engine owns the host-file interface it is given (a plain one when null).
    explicit ArchiveFileSystem(std::unique_ptr<CKest::FileInterface> fileInterface);
    ~ArchiveFileSystem();
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Opens the archive; with create, makes the new-archive image first when no file exists.
    bool Open(const std::string& path, bool create);
    void Close();

    // mode 0 read, 1 write. A new handle with the member's contents loaded, or null.
    ArchiveFileHandle* OpenFile(const std::string& path, int mode);
    void ReleaseOpenFile(ArchiveFileHandle* handle);
    bool ReadAt(int64_t offset, void* buffer, int32_t length);

    // Stores a member's data and record. The path decides which member is replaced; record is
    // the one the caller opened (null for a new member) and is not relied on.
    void WriteFile(FileRecord* record, const uint8_t* data, int32_t storedLength,
                   int32_t uncompressedSize, const std::string& path, bool deflated, int16_t level);
    bool DeleteFile(const std::string& path);
    bool FileExists(const std::string& path);

    int64_t FreeSpace();
    // Quick form with quick set; answers whether a trailing free extent was cut off.
    bool Compact(bool quick);

    // For listings, under GetLock(): the root table and the table of a directory id.
    DirectoryTable* GetRoot() const { return m_root; }
    DirectoryTable* GetDirectory(int32_t id);
    // The table of an existing id, or null; never creates one.
    DirectoryTable* FindDirectory(int32_t id) const;
    Mutex& GetLock() { return m_lock; }
    // Spare buffers for the open members' contents and deflated bytes.
    ArchiveBuffers& Buffers() { return m_buffers; }

private:
    struct Extent {
        int64_t offset;
        int64_t end;
    };

    // Opening and reading.
    bool ReadDirectoryBlocks();
    bool ParseBlock(DirectoryBlock* block, std::vector<Extent>& extents);
    bool ParseDirectoryRecord(DirectoryBlock* block, int32_t bodyOffset, int32_t size);
    bool ParseFileRecord(DirectoryBlock* block, int32_t bodyOffset, int32_t size,
                         std::vector<Extent>& extents);
    bool CheckTree();
    bool Corrupt(const char* detail);
    DirectoryEntry* LookupPath(const std::string& path);
    void FreeDirectoryTree();
    void ClearLookupCache();

    // Writers: each records ErrFailedToWriteToFile on a short write and answers false.
    bool WriteBytes(int64_t offset, const void* data, int32_t length);
    bool WriteRecord(FileRecord* record);
    bool WriteDirectoryRecord(DirectoryRecord* record);
    // The slot's tag and record as encoded in the body, with the end tag behind them when the
    // slot was appended and not written yet.
    bool WriteSlot(const RecordSlot& slot);
    bool WriteBlockHeader(DirectoryBlock* block);

    // Space.
    bool AllocateRecord(int32_t size, RecordSlot& slot, FileRecord*& deadRecord);
    DirectoryRecord* AllocateDirectoryRecord(const std::string& name);
    FileRecord* NewFileRecord(int32_t size);
    FileRecord* AllocateFileRecord(const std::string& name, int32_t storedLength);
    bool AllocateExtent(int32_t storedLength, int64_t& offset);
    bool ReserveAtEnd(int64_t length, int64_t& offset);
    bool AddFreeExtent(FileRecord* record);
    bool AddFreeExtentIndexed(FileRecord* record);
    FileRecord* FirstDeadSlot(int32_t size) const;
    void MarkNeighbourDead(FileRecord* record);
    bool ReleaseExtent(int64_t offset, int32_t length);
    void RemoveFromDirectory(FileRecord* record);
    void RemoveFromFreeList(FileRecord* record);
    bool ResolveForStore(const std::vector<std::string>& names, FileRecord*& existing);
    bool EnterIntoTree(const std::vector<std::string>& names, FileRecord* record);

    // Compaction.
    std::vector<FileRecord*> CollectFreeExtents() const;
    std::vector<FileRecord*> CollectLiveFiles() const;
    bool MoveFilesDown(bool quick);
    // remainder: the free record left behind the moved data in a longer extent, or null.
    bool MoveFileData(FileRecord* file, FileRecord* extent, FileRecord*& remainder);
    bool MoveOneDirectoryBlock();
    bool TruncateTrailingFree();

    std::vector<std::unique_ptr<DirectoryBlock>> m_blocks;
    std::map<int32_t, std::unique_ptr<DirectoryTable>> m_directories;
    std::list<FileRecord*> m_freeList;
    // Set while compaction moves members; every change of m_freeList then goes through it.
    ArchiveFreeIndex* m_freeIndex = nullptr;
    std::unique_ptr<CKest::FileInterface> m_fileInterface;
    std::string m_path;
    CKest::IFile* m_host = nullptr;
    DirectoryTable* m_root = nullptr;
    int32_t m_nextDirectoryId = 1;
    int32_t m_openFileCount = 0;
    std::string m_lookupCachePath;
    DirectoryEntry* m_lookupCacheResult = nullptr;
    Mutex m_lock;
    ArchiveBuffers m_buffers;

    // Owners of every record object; the tables and the free list point into them.
    std::vector<std::unique_ptr<FileRecord>> m_fileRecords;
    std::vector<std::unique_ptr<DirectoryRecord>> m_directoryRecords;
    // Free records whose extent ran past the end of the host when read; Open rewrites them.
    std::vector<FileRecord*> m_clippedRecords;
    // Ids of the directory records read, so that a repeated id is refused.
    std::set<int32_t> m_directoryIds;
    // The host's length: read when it opens, then kept by the writes and the cut, since the
    // host is not shared for writing.
    int64_t m_hostSize = 0;
};

// Splits a member path at '/', skipping empty names.
std::vector<std::string> SplitArchivePath(const std::string& path);
