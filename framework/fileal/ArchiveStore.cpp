// Storing and deleting members, record slots, first-fit reuse of free extents and their merging.
// Every store writes the new data where no live member or free record points, then makes it
// live with one record write, and only then frees what the member held before; so a crash
// between any two writes leaves the old member or the new one, and at worst some unused space.
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"
#include "framework/fileal/ArchiveFreeIndex.h"

#include <algorithm>

using namespace ArchiveFormat;

namespace {

// Longest name a record takes; any record of it fits an empty block body with room to spare.
const size_t kMaximumNameLength = 4096;

}  // namespace

// Works in both modes: a running compaction has m_freeIndex set and the index removes the record
// from its keys and from the list together. Without an index the list is searched, and a record
// that is not in it is left alone.
void ArchiveFileSystem::RemoveFromFreeList(FileRecord* record)
{
    if (m_freeIndex) {
        m_freeIndex->Erase(record);
        return;
    }
    auto it = std::find(m_freeList.begin(), m_freeList.end(), record);
    if (it != m_freeList.end())
        m_freeList.erase(it);
}

// First fit in list order, not best fit, so a dead slot longer than asked can be returned; the
// index must give the same answer as the walk. The caller still has to take the record off the
// list.
FileRecord* ArchiveFileSystem::FirstDeadSlot(int32_t size) const
{
    if (m_freeIndex)
        return m_freeIndex->FirstDeadSlot(size);
    for (FileRecord* candidate : m_freeList) {
        if (candidate->state == kStateDead && candidate->slot.slotSize >= size)
            return candidate;
    }
    return nullptr;
}

// The record keeps its place in the list, so a caller may go on iterating, and its slot becomes
// available to FirstDeadSlot. With an index the change must go through MarkDead, because the
// record is filed there under its old state.
void ArchiveFileSystem::MarkNeighbourDead(FileRecord* record)
{
    if (m_freeIndex)
        m_freeIndex->MarkDead(record);
    else
        record->state = kStateDead;
}

// Finds room for a record of size bytes without writing that record. A reused dead slot comes back
// with its FileRecord in deadRecord, already off the free list; otherwise deadRecord is null and
// the slot is appended to the first block with room, or to a new block. slot.slotSize may exceed
// the request when a longer dead slot is reused.
bool ArchiveFileSystem::AllocateRecord(int32_t size, RecordSlot& slot, FileRecord*& deadRecord)
{
    const int32_t rounded = RoundUp4(size);
    deadRecord = FirstDeadSlot(rounded);
    if (deadRecord) {
        RemoveFromFreeList(deadRecord);
        slot = deadRecord->slot;
        return true;
    }

    DirectoryBlock* target = nullptr;
    for (const std::unique_ptr<DirectoryBlock>& block : m_blocks) {
        // The 8 bytes are the new record's tag and the end tag behind it. With a 48-byte record in
        // a 51200-byte body, usedLength 51140 gives 51196 and fits, while 51144 gives 51200 and
        // moves on to the next block.
        if (block->usedLength + rounded + 8 < block->bodySize) {
            target = block.get();
            break;
        }
    }
    if (!target) {
        const int64_t hostOffset = m_hostSize;
        if (hostOffset + kBlockHeaderSize + kBlockBodySize > kMaximumHostSize) {
            SetFileSystemError(ErrFailedToWriteToFile.WithDetail("The archive would pass 4 GiB"));
            return false;
        }
        std::unique_ptr<DirectoryBlock> block(new DirectoryBlock);
        block->bodySize = kBlockBodySize;
        block->hostOffset = hostOffset;
        block->body.assign(static_cast<size_t>(kBlockBodySize), 0);
        // The empty block is written before the last block's header links to it. Stopping between
        // the two writes leaves unreferenced bytes at the end, where the opposite order could
        // leave a link to a block that is not there.
        const std::vector<uint8_t> image = EmptyBlockImage();
        if (!WriteBytes(hostOffset, image.data(), static_cast<int32_t>(image.size())))
            return false;
        // Needs at least one block in m_blocks, since the chain is extended from the last one.
        DirectoryBlock* last = m_blocks.back().get();
        last->next = hostOffset;
        if (!WriteBlockHeader(last))
            return false;
        // Room is not tested again for a new block, so callers must keep any record well below the
        // body size; WriteFile's limit on name length does this.
        target = block.get();
        m_blocks.push_back(std::move(block));
    }

    // The new slot holds a dead record with the end tag behind it. Until its record is written,
    // the host keeps the end tag where the slot begins, so the body stays well formed whenever
    // the process stops, and the record comes with the new end tag in one write. A slot
    // appended behind one still unwritten writes that one first, as a dead record.
    if (target->unwrittenSlot >= 0) {
        const int64_t from = target->unwrittenSlot;
        if (!WriteBytes(target->hostOffset + kBlockHeaderSize + from, target->body.data() + from,
                        static_cast<int32_t>(target->usedLength + kTagSize - from)))
            return false;
        target->unwrittenSlot = -1;
    }
    // usedLength is the offset of the end tag, which the new record's tag replaces. With
    // usedLength 100 and a 48-byte slot, the tag goes to 100, the record to 104, the new end tag
    // to 152, and usedLength becomes 152.
    const int64_t tagOffset = target->usedLength;
    slot.block = target;
    slot.bodyOffset = static_cast<int32_t>(tagOffset) + kTagSize;
    slot.slotSize = rounded;
    target->usedLength += rounded + kTagSize;
    FileFields placeholder;
    placeholder.state = kStateDead;
    uint8_t* bytes = target->body.data() + tagOffset;
    EncodeFileRecord(placeholder, rounded, bytes);
    PutInt32(bytes + kTagSize + rounded, kTagEnd);
    target->unwrittenSlot = tagOffset;
    return true;
}

// Gives a record with default fields and a slot, neither listed as free nor written to the host.
// The caller fills it in and writes it, or passes it to AddFreeExtent.
FileRecord* ArchiveFileSystem::NewFileRecord(int32_t size)
{
    RecordSlot slot;
    FileRecord* dead = nullptr;
    if (!AllocateRecord(size, slot, dead))
        return nullptr;
    FileRecord* record = dead;
    // A reused slot brings its old FileRecord object along, so one is created only for an appended
    // slot.
    if (!record) {
        m_fileRecords.emplace_back(new FileRecord);
        record = m_fileRecords.back().get();
    }
    // Assigns the FileFields part alone, clearing the name, extent and flags of a reused record;
    // the slot is set separately below.
    static_cast<FileFields&>(*record) = FileFields();
    record->slot = slot;
    return record;
}

// The directory takes over only the slot of a reused dead record. The parent is left at 0 and
// nothing is written here, so the caller must set the real parent before writing the record.
DirectoryRecord* ArchiveFileSystem::AllocateDirectoryRecord(const std::string& name)
{
    RecordSlot slot;
    FileRecord* dead = nullptr;
    if (!AllocateRecord(DirectoryRecordSize(name.size()), slot, dead))
        return nullptr;
    m_directoryRecords.emplace_back(new DirectoryRecord);
    DirectoryRecord* record = m_directoryRecords.back().get();
    record->slot = slot;
    record->parent = 0;
    record->id = m_nextDirectoryId++;
    record->name = name;
    return record;
}

// Only reads the end of the host and checks the limit; nothing marks the range as taken. The
// caller must write its bytes there before anything else is appended, or both would get the same
// offset.
bool ArchiveFileSystem::ReserveAtEnd(int64_t length, int64_t& offset)
{
    offset = m_hostSize;
    if (offset + length > kMaximumHostSize) {
        SetFileSystemError(ErrFailedToWriteToFile.WithDetail("The archive would pass 4 GiB"));
        return false;
    }
    return true;
}

// Finds a record slot and room for the data together, first fit over the free extents and then at
// the end of the host. The returned record has its offset and name but not its storedLength or
// live state, which WriteFile sets once the data is written.
FileRecord* ArchiveFileSystem::AllocateFileRecord(const std::string& name, int32_t storedLength)
{
    const int32_t recordSize = FileRecordSize(name.size());
    FileRecord* record = nullptr;
    for (FileRecord* extent : m_freeList) {
        if (extent->state == kStateDead || extent->storedLength < storedLength)
            continue;
        const int64_t offset = extent->offset;
        // The extent matches exactly and its slot can hold the new name, so the free record itself
        // becomes the member's record. The host still shows it as free until the member is
        // written. Erasing it invalidates the loop's iterator, which is why the loop must not
        // continue after a match.
        if (extent->storedLength == storedLength && extent->slot.slotSize >= recordSize) {
            RemoveFromFreeList(extent);
            record = extent;
            static_cast<FileFields&>(*record) = FileFields();
        } else if (extent->storedLength == storedLength) {
            // The new record is obtained before the extent is touched, so if no slot can be had
            // the extent remains free. The extent's own slot is too short for the name; it goes
            // dead but stays listed for a shorter record.
            record = NewFileRecord(recordSize);
            if (!record)
                return nullptr;
            extent->state = kStateDead;
            if (!WriteRecord(extent))
                return nullptr;
        } else {
            record = NewFileRecord(recordSize);
            if (!record)
                return nullptr;
            // The member takes the front of the extent. Storing 200 bytes in an extent at 1000 of
            // length 500 puts the member at 1000 and leaves 300 free bytes at 1200.
            extent->offset += storedLength;
            extent->storedLength -= storedLength;
            if (!WriteRecord(extent))
                return nullptr;
        }
        record->offset = offset;
        record->name = name;
        return record;
    }
    // The slot comes first because getting it may add a directory block at the end of the host; an
    // end offset read earlier would then point into that block.
    record = NewFileRecord(recordSize);
    if (!record)
        return nullptr;
    int64_t offset = 0;
    if (!ReserveAtEnd(storedLength, offset))
        return nullptr;
    record->offset = offset;
    record->name = name;
    return record;
}

// Finds room for new contents of a member that already has a record. The shrunken or dead free
// record is written before returning, so the host no longer lists the range as free when the
// caller fills it.
bool ArchiveFileSystem::AllocateExtent(int32_t storedLength, int64_t& offset)
{
    if (storedLength > 0) {
        for (FileRecord* extent : m_freeList) {
            if (extent->state == kStateDead || extent->storedLength < storedLength)
                continue;
            offset = extent->offset;
            if (extent->storedLength == storedLength) {
                extent->state = kStateDead;
            } else {
                extent->offset += storedLength;
                extent->storedLength -= storedLength;
            }
            return WriteRecord(extent);
        }
    }
    return ReserveAtEnd(storedLength, offset);
}

// Merges the record's extent with free neighbours that touch it, then lists and writes it as free.
// Freeing 300 to 399 between free extents 200 to 299 and 400 to 499 leaves one record at 200 of
// length 300. The record may already be listed; it then skips itself and keeps its place.
bool ArchiveFileSystem::AddFreeExtent(FileRecord* record)
{
    if (m_freeIndex && record->storedLength > 0 && !m_freeIndex->Contains(record))
        return AddFreeExtentIndexed(record);
    bool inList = false;
    for (FileRecord* neighbour : m_freeList) {
        if (neighbour == record) {
            inList = true;
            continue;
        }
        if (neighbour->state != kStateFree)
            continue;
        if (neighbour->offset + neighbour->storedLength == record->offset) {
            record->offset = neighbour->offset;
            record->storedLength += neighbour->storedLength;
        } else if (record->offset + record->storedLength == neighbour->offset) {
            record->storedLength += neighbour->storedLength;
        } else {
            continue;
        }
        // The absorbed neighbour is written dead before the grown record is written free. Stopping
        // in between loses track of some space, whereas the reverse order could leave two free
        // records covering the same bytes.
        MarkNeighbourDead(neighbour);
        if (!WriteRecord(neighbour))
            return false;
    }
    record->state = kStateFree;
    // A listed record may have a new offset or length, so its index keys are rebuilt. Append also
    // adds to the list itself, so only the case without an index pushes the record here.
    if (m_freeIndex && inList)
        m_freeIndex->Refresh(record);
    else if (m_freeIndex)
        m_freeIndex->Append(record);
    else if (!inList)
        m_freeList.push_back(record);
    return WriteRecord(record);
}

// The same single pass in list order as above, for a non-empty extent that is not listed: the
// records merged in front of it form a chain in rising list order, each ending where the last
// began, and so do those merged behind it; the pass meets the two chains' records by number.
bool ArchiveFileSystem::AddFreeExtentIndexed(FileRecord* record)
{
    // Each search resumes behind the last record merged on its side, so a record the list walk
    // would already have passed is not picked up.
    uint64_t frontAfter = 0;
    uint64_t backAfter = 0;
    for (;;) {
        FileRecord* front = m_freeIndex->NextFreeEndingAt(record->offset, frontAfter);
        FileRecord* back = m_freeIndex->NextFreeStartingAt(record->offset + record->storedLength, backAfter);
        if (!front && !back)
            break;
        // A missing side gets the highest number and loses the comparison, so the neighbour that
        // comes first in the list is merged first.
        const uint64_t frontNumber = front ? m_freeIndex->Sequence(front) : UINT64_MAX;
        const uint64_t backNumber = back ? m_freeIndex->Sequence(back) : UINT64_MAX;
        FileRecord* neighbour = nullptr;
        if (frontNumber < backNumber) {
            frontAfter = frontNumber;
            neighbour = front;
            // Moving the start back while adding the same length below leaves the end where it
            // was, so the search for neighbours behind is unaffected. A record at 300 of length
            // 100 joined to one at 200 of length 100 still ends at 400.
            record->offset = front->offset;
        } else {
            backAfter = backNumber;
            neighbour = back;
        }
        record->storedLength += neighbour->storedLength;
        m_freeIndex->MarkDead(neighbour);
        if (!WriteRecord(neighbour))
            return false;
    }
    record->state = kStateFree;
    m_freeIndex->Append(record);
    return WriteRecord(record);
}

// Frees a range that has no record of its own, as when a member's contents have moved. This needs
// a slot for the free record, so it can itself reuse a dead slot or append to a block; an empty
// range needs none.
bool ArchiveFileSystem::ReleaseExtent(int64_t offset, int32_t length)
{
    if (length <= 0)
        return true;
    FileRecord* record = NewFileRecord(kFreeRecordRequest);
    if (!record)
        return false;
    record->offset = offset;
    record->storedLength = length;
    return AddFreeExtent(record);
}

// Finds the entry through the record's parent and name, so both must still be those it was entered
// under. The entry is erased only if it points to this very record, which protects another record
// held under the same name.
void ArchiveFileSystem::RemoveFromDirectory(FileRecord* record)
{
    DirectoryTable* table = FindDirectory(record->parent);
    if (!table)
        return;
    auto it = table->find(record->name);
    if (it != table->end() && it->second.file == record)
        table->erase(it);
}

// Checks the path before anything is allocated or written. True with existing null means the
// member is new, whether just its name or some directories above it are missing; EnterIntoTree
// creates those. False means a file stands where a directory is needed, or the full path is a
// directory.
bool ArchiveFileSystem::ResolveForStore(const std::vector<std::string>& names, FileRecord*& existing)
{
    existing = nullptr;
    DirectoryTable* table = m_root;
    for (size_t i = 0; i < names.size() && table; ++i) {
        auto it = table->find(names[i]);
        if (it == table->end())
            return true;
        const bool last = i + 1 == names.size();
        if (last && it->second.kind == 2) {
            existing = it->second.file;
            return true;
        }
        if (it->second.kind != 1) {
            SetFileSystemError(ErrFailedToAddFile.WithDetail("A directory of the path is a file"));
            return false;
        }
        if (last) {
            SetFileSystemError(ErrFailedToAddFile.WithDetail("The path names a directory"));
            return false;
        }
        table = FindDirectory(it->second.directory->id);
    }
    return true;
}

// Relies on ResolveForStore having accepted the same path: an entry found on the way is used as a
// directory without checking its kind. For a/b/c.txt with nothing present, a gets parent 0 (the
// root), b gets the id of a, and c.txt gets the id of b.
bool ArchiveFileSystem::EnterIntoTree(const std::vector<std::string>& names, FileRecord* record)
{
    DirectoryTable* table = m_root;
    int32_t directoryId = 0;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        auto it = table->find(names[i]);
        if (it != table->end()) {
            directoryId = it->second.directory->id;
        } else {
            DirectoryRecord* directory = AllocateDirectoryRecord(names[i]);
            if (!directory)
                return false;
            directory->parent = directoryId;
            DirectoryEntry& entry = (*table)[names[i]];
            entry.kind = 1;
            entry.directory = directory;
            entry.file = nullptr;
            // Each directory is written before anything inside it, so a record in the host does
            // not name a parent id that has yet to be stored.
            if (!WriteDirectoryRecord(directory))
                return false;
            directoryId = directory->id;
        }
        table = GetDirectory(directoryId);
    }
    record->parent = directoryId;
    DirectoryEntry& entry = (*table)[names.back()];
    entry.kind = 2;
    entry.directory = nullptr;
    entry.file = record;
    return true;
}

// Replaces or creates the member at path from data already in its stored form: storedLength is the
// byte count in the host, uncompressedSize the size after inflating. Failures are reported through
// the file system error, as nothing is returned.
void ArchiveFileSystem::WriteFile(FileRecord* record, const uint8_t* data, int32_t storedLength,
                                  int32_t uncompressedSize, const std::string& path, bool deflated,
                                  int16_t level)
{
    (void)record;
    if (!m_host) {
        SetFileSystemError(ErrFileSystemNotOpen.WithDetail("When updating file"));
        return;
    }
    ScopedLock guard(m_lock);
    ClearLookupCache();
    if (FileSystemHasFailed())
        return;
    const std::vector<std::string> names = SplitArchivePath(path);
    for (const std::string& name : names) {
        if (name.size() > kMaximumNameLength) {
            SetFileSystemError(ErrFailedToAddFile.WithDetail("Name too long"));
            return;
        }
    }
    if (names.empty() || storedLength < 0 || uncompressedSize < 0) {
        SetFileSystemError(ErrFailedToAddFile.WithDetail(path));
        return;
    }
    FileRecord* existing = nullptr;
    if (!ResolveForStore(names, existing))
        return;

    if (existing) {
        int64_t offset = 0;
        if (!AllocateExtent(storedLength, offset))
            return;
        if (storedLength > 0 && !WriteBytes(offset, data, storedLength))
            return;
        // The old extent is copied out because the fields are overwritten next, and it can be
        // released only after the record points to the new data.
        const int64_t oldOffset = existing->offset;
        const int32_t oldLength = existing->storedLength;
        existing->offset = offset;
        existing->storedLength = storedLength;
        existing->uncompressedSize = uncompressedSize;
        // Only the deflate bit follows this store; other flag bits of an existing member are kept.
        existing->flags = static_cast<uint8_t>(deflated ? existing->flags | kFlagDeflated
                                                        : existing->flags & ~kFlagDeflated);
        existing->level = level;
        existing->state = kStateLive;
        if (!WriteRecord(existing))
            return;
        ReleaseExtent(oldOffset, oldLength);
    } else {
        FileRecord* created = AllocateFileRecord(names.back(), storedLength);
        if (!created)
            return;
        // Data goes in before EnterIntoTree, which may append a directory block: an offset at the
        // end of the host is not held for this member until its bytes are there.
        if (storedLength > 0 && !WriteBytes(created->offset, data, storedLength))
            return;
        if (!EnterIntoTree(names, created))
            return;
        created->flags = deflated ? kFlagDeflated : 0;
        created->level = level;
        created->uncompressedSize = uncompressedSize;
        created->storedLength = storedLength;
        created->state = kStateLive;
        if (!WriteRecord(created))
            return;
    }
    ClearLookupCache();
}

// Returns true only if a file was found and its space was freed; a missing path or a directory
// gives false.
bool ArchiveFileSystem::DeleteFile(const std::string& path)
{
    if (!m_host) {
        SetFileSystemError(ErrFileSystemNotOpen.WithDetail("When deleting file"));
        return false;
    }
    ScopedLock guard(m_lock);
    bool deleted = false;
    DirectoryEntry* entry = LookupPath(path);
    if (entry && entry->kind == 2) {
        FileRecord* record = entry->file;
        record->state = kStateFree;
        RemoveFromDirectory(record);
        // The member's own record becomes the free record, so no new slot is needed. The host
        // keeps showing the member as live until the last write in AddFreeExtent, after any merged
        // neighbours have been written dead.
        deleted = AddFreeExtent(record);
    }
    ClearLookupCache();
    return deleted;
}
