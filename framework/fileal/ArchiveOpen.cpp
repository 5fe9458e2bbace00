// Opening an archive: creating the new-archive image, reading the block chain into memory and
// refusing any host file whose structure would lead outside the file, a buffer or the tree.
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"

#include <algorithm>
#include <climits>
#include <new>
#include <set>

using namespace ArchiveFormat;

namespace {

// A name that a path can reach: not empty and without '/'.
bool IsReachableName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

}  // namespace

// Sets the error and returns false, so that a failed check can end its function with a single
// return. A null detail reports the plain error.
bool ArchiveFileSystem::Corrupt(const char* detail)
{
    SetFileSystemError(detail ? ErrFileSystemCorrupt.WithDetail(detail) : ErrFileSystemCorrupt);
    return false;
}

// Runs in a fixed order: make the file if allowed, open it, read and check all blocks, write back
// shortened free records, then set m_path. The host is written only after every check has passed,
// so a file refused as corrupt is left unchanged.
bool ArchiveFileSystem::Open(const std::string& path, bool create)
{
    // This also closes a host left open by an earlier attempt that failed while reading.
    if (m_host)
        Close();
    if (!m_fileInterface->Exists(path)) {
        if (!create)
            return false;
        const std::vector<uint8_t> image = NewArchiveImage();
        // Creation may fail because another process made the file after the first test; if it
        // exists now, opening goes on with that file.
        if (!m_fileInterface->CreateNew(path, image.data(), static_cast<int32_t>(image.size())) &&
            !m_fileInterface->Exists(path)) {
            SetFileSystemError(ErrFailedToOpenFile.WithDetail(path));
            return false;
        }
    }
    m_host = m_fileInterface->OpenReadWrite(path);
    if (!m_host)
        return false;
    if (!ReadDirectoryBlocks() || FileSystemHasFailed())
        return false;
    // A free extent cut off the end must not reach over data appended later.
    for (FileRecord* record : m_clippedRecords) {
        if (!WriteRecord(record))
            return false;
    }
    m_clippedRecords.clear();
    m_path = path;
    ClearLookupCache();
    return true;
}

bool ArchiveFileSystem::ReadDirectoryBlocks()
{
    m_hostSize = m_fileInterface->Size(m_host);
    std::set<int64_t> visited;
    std::vector<Extent> extents;
    int64_t offset = 0;
    for (;;) {
        // The offset is compared with the size minus the header, so a huge value cannot overflow.
        // A host shorter than 16 bytes fails at offset 0, and an offset seen before means the
        // chain loops and would never end.
        if (offset < 0 || offset > m_hostSize - kBlockHeaderSize || !visited.insert(offset).second)
            return Corrupt(nullptr);
        uint8_t headerBytes[kBlockHeaderSize];
        m_fileInterface->Seek(m_host, offset);
        if (m_fileInterface->Read(headerBytes, kBlockHeaderSize, m_host) != kBlockHeaderSize)
            return Corrupt(nullptr);
        const BlockHeader header = DecodeBlockHeader(headerBytes);
        // Checked before the body is allocated, so a damaged size cannot ask for more memory than
        // the file has bytes. In a 51216-byte host the first block can claim at most 51200.
        if (header.bodySize < 0 || header.bodySize > m_hostSize - offset - kBlockHeaderSize)
            return Corrupt(nullptr);

        std::unique_ptr<DirectoryBlock> block(new DirectoryBlock);
        block->kind = header.kind;
        block->bodySize = header.bodySize;
        block->next = header.next;
        block->hostOffset = offset;
        try {
            block->body.resize(static_cast<size_t>(header.bodySize));
        } catch (const std::bad_alloc&) {
            SetFileSystemError(ErrFailedMemoryAllocation.WithDetail("Whilst reading a directory block"));
            return false;
        }
        // An empty body skips the read but is still refused by ParseBlock, since it has no room
        // for an end tag.
        if (header.bodySize > 0 &&
            m_fileInterface->Read(block->body.data(), header.bodySize, m_host) != header.bodySize)
            return Corrupt(nullptr);
        // The block's own bytes count as an extent, so a file or free record that points into a
        // directory block is found by the overlap check.
        extents.push_back({offset, offset + kBlockHeaderSize + header.bodySize});

        // The pointer is taken before ownership moves to m_blocks. It stays valid as the vector
        // grows, because the block itself is on the heap, and the records' slots depend on that.
        DirectoryBlock* parsed = block.get();
        m_blocks.push_back(std::move(block));
        if (!ParseBlock(parsed, extents))
            return false;
        // The first block is at offset 0, so 0 can never be a real link and serves as the end
        // mark.
        if (header.next == 0)
            break;
        offset = header.next;
    }
    if (!m_root)
        return Corrupt("Failed to find root directory");

    // No two extents or blocks may share a byte: a store into free space must never reach a
    // member or a directory block.
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
    int64_t reached = 0;
    for (const Extent& extent : extents) {
        // Sorted by start, each extent is compared with the furthest end so far. After a block
        // covering 0 to 51216, an extent at 51216 only touches it and passes, while one at 51215
        // is refused.
        if (extent.offset < reached)
            return Corrupt("Overlapping extents");
        reached = std::max(reached, extent.end);
    }
    return CheckTree();
}

bool ArchiveFileSystem::ParseBlock(DirectoryBlock* block, std::vector<Extent>& extents)
{
    const int32_t bodySize = block->bodySize;
    const uint8_t* body = block->body.data();
    int32_t position = 0;
    for (;;) {
        // A body must finish with an end tag; running out of bytes first counts as corruption.
        if (bodySize - position < kTagSize)
            return Corrupt(nullptr);
        const int32_t tag = ReadInt32(body + position);
        // From here position is the start of the record, and this is the offset kept in its slot;
        // the tag lies kTagSize bytes before it.
        position += kTagSize;
        if (tag == kTagEnd) {
            // The end tag is not counted, so usedLength is the offset where it stands: 28 in a new
            // archive, from 4 tag bytes and the 24-byte root record.
            block->usedLength = position - kTagSize;
            return true;
        }
        if ((tag != kTagDirectory && tag != kTagFile) || bodySize - position < 2)
            return Corrupt(nullptr);
        const int32_t size = ReadInt16(body + position);
        // A size of 0 passes here but is refused by both record decoders, so the loop always moves
        // forward.
        if (size < 0 || size > bodySize - position)
            return Corrupt(nullptr);
        const bool ok = tag == kTagDirectory ? ParseDirectoryRecord(block, position, size)
                                             : ParseFileRecord(block, position, size, extents);
        if (!ok)
            return false;
        position += size;
    }
}

bool ArchiveFileSystem::ParseDirectoryRecord(DirectoryBlock* block, int32_t bodyOffset, int32_t size)
{
    std::unique_ptr<DirectoryRecord> record(new DirectoryRecord);
    if (!DecodeDirectoryRecord(block->body.data() + bodyOffset, size, *record))
        return Corrupt("Bad directory record");
    // INT32_MAX is refused because the next id is computed as id + 1 and would overflow. The
    // insert fails for an id already used, so no two records share a directory table.
    if (record->id < 0 || record->id == INT32_MAX ||
        !m_directoryIds.insert(record->id).second)
        return Corrupt("Bad directory id");
    record->slot = {block, bodyOffset, size};
    DirectoryTable* table = GetDirectory(record->id);
    if (record->id == 0)
        m_root = table;
    // The next id ends up above every id read: 0, 3 and 7 give at least 8.
    if (record->id >= m_nextDirectoryId)
        m_nextDirectoryId = record->id + 1;
    // A record with parent -1 is listed in no table, so its name is not checked either.
    if (record->parent != -1) {
        if (!IsReachableName(record->name))
            return Corrupt("Bad directory name");
        // The parent's id is not checked against m_directoryIds, so its record may come later in
        // the chain. When a name occurs twice in one parent, the later record replaces the earlier
        // one, and both pointers are set so that nothing of the old entry remains.
        DirectoryEntry& entry = (*GetDirectory(record->parent))[record->name];
        entry.kind = 1;
        entry.directory = record.get();
        entry.file = nullptr;
    }
    m_directoryRecords.push_back(std::move(record));
    return true;
}

bool ArchiveFileSystem::ParseFileRecord(DirectoryBlock* block, int32_t bodyOffset, int32_t size,
                                        std::vector<Extent>& extents)
{
    std::unique_ptr<FileRecord> record(new FileRecord);
    if (!DecodeFileRecord(block->body.data() + bodyOffset, size, *record))
        return Corrupt("Bad file record");
    record->slot = {block, bodyOffset, size};
    FileRecord* raw = record.get();
    // Ownership is handed over before the checks, and raw stays valid because the record is on the
    // heap.
    m_fileRecords.push_back(std::move(record));

    // A dead slot has no extent; it is listed only so that its bytes in the directory block can be
    // used again.
    if (raw->state == kStateDead) {
        m_freeList.push_back(raw);
        return true;
    }
    if (raw->offset < 0 || raw->storedLength < 0)
        return Corrupt("Bad extent");
    if (raw->state == kStateFree) {
        // A crash between cutting the host and marking the record leaves its extent past the end.
        const int64_t end = std::min<int64_t>(raw->offset + raw->storedLength, m_hostSize);
        // This test needs the stored length as read, so it comes before the length is changed
        // below. Open writes these records back.
        if (end < raw->offset + raw->storedLength)
            m_clippedRecords.push_back(raw);
        // Nothing is left of the extent, so only the slot is of use. A record that was stored with
        // length 0 turns dead in memory alone, as it is not among the clipped ones.
        if (end <= raw->offset) {
            raw->state = kStateDead;
        } else {
            raw->storedLength = static_cast<int32_t>(end - raw->offset);
            extents.push_back({raw->offset, end});
        }
        m_freeList.push_back(raw);
        return true;
    }
    if (raw->offset + raw->storedLength > m_hostSize || raw->uncompressedSize < 0)
        return Corrupt("Bad extent");
    // The product is taken in 64 bits so that it cannot overflow. 100 stored bytes allow at most
    // 103200 bytes of contents, and 0 stored bytes allow none.
    if ((raw->flags & kFlagDeflated) &&
        raw->uncompressedSize > static_cast<int64_t>(raw->storedLength) * kMaximumInflateRatio)
        return Corrupt("Bad uncompressed size");
    if (!IsReachableName(raw->name))
        return Corrupt("Bad file name");
    // An empty file takes no bytes and is left out; its offset might lie inside another extent and
    // would be reported as an overlap.
    if (raw->storedLength > 0)
        extents.push_back({raw->offset, raw->offset + raw->storedLength});
    DirectoryEntry& entry = (*GetDirectory(raw->parent))[raw->name];
    entry.kind = 2;
    entry.directory = nullptr;
    entry.file = raw;
    return true;
}

bool ArchiveFileSystem::CheckTree()
{
    std::set<int32_t> reached;
    reached.insert(0);
    // An explicit stack replaces recursion, so a deeply nested tree cannot exhaust the call stack.
    // The walk needs m_root, which ReadDirectoryBlocks has checked before calling.
    std::vector<const DirectoryTable*> pending(1, m_root);
    while (!pending.empty()) {
        const DirectoryTable* table = pending.back();
        pending.pop_back();
        for (const auto& item : *table) {
            if (item.second.kind != 1)
                continue;
            const int32_t id = item.second.directory->id;
            // Id 0 is in the set from the start, so an entry that leads back to the root is caught
            // like any other repeat, and no table is walked twice.
            if (!reached.insert(id).second)
                return Corrupt("Cyclic directory tree");
            if (const DirectoryTable* child = FindDirectory(id))
                pending.push_back(child);
        }
    }
    return true;
}
