// Compaction: moving members' data, and in the full form whole directory blocks, down into
// earlier free extents, then cutting the free extent at the end of the host file off. Each move
// copies the bytes first, takes the target out of the free space, switches the one record that
// points at the bytes, and frees the old place last, so a crash at any point loses nothing.
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"
#include "framework/fileal/ArchiveFreeIndex.h"

#include <algorithm>
#include <new>

using namespace ArchiveFormat;

int64_t ArchiveFileSystem::FreeSpace()
{
    ScopedLock guard(m_lock);
    int64_t total = 0;
    for (const FileRecord* record : m_freeList) {
        if (record->state == kStateFree)
            total += record->storedLength;
    }
    return total;
}

bool ArchiveFileSystem::Compact(bool quick)
{
    ScopedLock guard(m_lock);
    if (m_openFileCount != 0 || !m_host)
        return false;
    if (!quick) {
        while (MoveOneDirectoryBlock()) {
        }
        MoveFilesDown(false);
    }
    return MoveFilesDown(true);
}

std::vector<FileRecord*> ArchiveFileSystem::CollectFreeExtents() const
{
    std::vector<FileRecord*> frees;
    for (FileRecord* record : m_freeList) {
        if (record->state == kStateFree)
            frees.push_back(record);
    }
    std::stable_sort(frees.begin(), frees.end(),
                     [](const FileRecord* a, const FileRecord* b) { return a->offset < b->offset; });
    return frees;
}

std::vector<FileRecord*> ArchiveFileSystem::CollectLiveFiles() const
{
    std::vector<FileRecord*> files;
    if (!m_root)
        return files;
    struct Level {
        DirectoryTable::const_iterator at;
        DirectoryTable::const_iterator end;
    };
    std::vector<Level> stack(1, Level{m_root->begin(), m_root->end()});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.at == level.end) {
            stack.pop_back();
            continue;
        }
        const DirectoryEntry& entry = level.at->second;
        ++level.at;
        if (entry.kind == 2) {
            files.push_back(entry.file);
        } else if (const DirectoryTable* child = FindDirectory(entry.directory->id)) {
            stack.push_back(Level{child->begin(), child->end()});
        }
    }
    return files;
}

namespace {

// First fit over the free extents in offset order: the lowest entry of at least a given length
// that starts below a given offset, found through a tree of the largest length per range. An
// entry keeps its place when a move replaces its record by the remainder behind the moved data,
// which starts inside the old extent, so the offsets stay in order.
class FirstFitTree {
public:
    explicit FirstFitTree(const std::vector<FileRecord*>& frees) : m_records(frees)
    {
        while (m_leaves < frees.size())
            m_leaves *= 2;
        m_longest.assign(2 * m_leaves, -1);
        for (size_t i = 0; i < frees.size(); ++i) {
            m_offsets.push_back(frees[i]->offset);
            m_longest[m_leaves + i] = frees[i]->storedLength;
        }
        for (size_t node = m_leaves - 1; node >= 1; --node)
            m_longest[node] = std::max(m_longest[2 * node], m_longest[2 * node + 1]);
    }

    // The record of the first fit, or null; index is its entry.
    FileRecord* Find(int64_t length, int64_t below, size_t& index)
    {
        for (;;) {
            const size_t count = static_cast<size_t>(
                std::lower_bound(m_offsets.begin(), m_offsets.end(), below) - m_offsets.begin());
            if (!Leftmost(1, 0, m_leaves, count, length, index))
                return nullptr;
            FileRecord* record = m_records[index];
            if (record && record->state == kStateFree && record->offset == m_offsets[index] &&
                record->storedLength == m_longest[m_leaves + index])
                return record;
            // Merged into a neighbour since: no longer a candidate.
            Set(index, nullptr);
        }
    }

    // The entry now stands for record (null: for nothing).
    void Set(size_t index, FileRecord* record)
    {
        m_records[index] = record;
        if (record)
            m_offsets[index] = record->offset;
        size_t node = m_leaves + index;
        m_longest[node] = record ? record->storedLength : -1;
        for (node /= 2; node >= 1; node /= 2)
            m_longest[node] = std::max(m_longest[2 * node], m_longest[2 * node + 1]);
    }

private:
    bool Leftmost(size_t node, size_t low, size_t high, size_t count, int64_t length, size_t& index) const
    {
        if (low >= count || m_longest[node] < length)
            return false;
        if (high - low == 1) {
            index = low;
            return true;
        }
        const size_t middle = (low + high) / 2;
        return Leftmost(2 * node, low, middle, count, length, index) ||
               Leftmost(2 * node + 1, middle, high, count, length, index);
    }

    std::vector<FileRecord*> m_records;
    std::vector<int64_t> m_offsets;
    std::vector<int64_t> m_longest;
    size_t m_leaves = 1;
};

// Installs a free-list index for the lifetime of one pass of member moves.
class ScopedFreeIndex {
public:
    ScopedFreeIndex(ArchiveFreeIndex*& slot, std::list<FileRecord*>& freeList) : m_slot(slot), m_index(freeList)
    {
        m_slot = &m_index;
    }
    ~ScopedFreeIndex() { m_slot = nullptr; }
    ScopedFreeIndex(const ScopedFreeIndex&) = delete;
    ScopedFreeIndex& operator=(const ScopedFreeIndex&) = delete;

private:
    ArchiveFreeIndex*& m_slot;
    ArchiveFreeIndex m_index;
};

}  // namespace

// Files go in falling offset order, so the area a move frees, merged or not, starts above every
// file still to come and can never be their target; the only new candidate is the remainder,
// which takes its extent's entry. The free extents are therefore sorted once.
bool ArchiveFileSystem::MoveFilesDown(bool quick)
{
    const std::vector<FileRecord*> frees = CollectFreeExtents();
    if (frees.empty())
        return false;
    std::vector<FileRecord*> files = CollectLiveFiles();
    if (files.empty())
        return false;
    std::stable_sort(files.begin(), files.end(),
                     [](const FileRecord* a, const FileRecord* b) { return a->offset > b->offset; });
    {
        FirstFitTree fits(frees);
        ScopedFreeIndex index(m_freeIndex, m_freeList);
        for (FileRecord* file : files) {
            if (file->state == kStateFree || file->state == kStateDead || file->storedLength == 0)
                continue;
            size_t entry = 0;
            FileRecord* target = fits.Find(file->storedLength, file->offset, entry);
            if (!target) {
                if (quick)
                    break;
                continue;
            }
            FileRecord* remainder = nullptr;
            if (!MoveFileData(file, target, remainder))
                return false;
            fits.Set(entry, remainder);
        }
    }
    return TruncateTrailingFree();
}

bool ArchiveFileSystem::MoveFileData(FileRecord* file, FileRecord* extent, FileRecord*& remainder)
{
    remainder = nullptr;
    if (file->state == kStateFree || file->state == kStateDead) {
        SetFileSystemError(ErrFailedToMoveFile.WithDetail("File being moved is not valid"));
        return false;
    }
    if (extent->state != kStateFree) {
        SetFileSystemError(ErrFailedToMoveFile.WithDetail("File being moved over valid file"));
        return false;
    }
    if (extent->storedLength < file->storedLength) {
        SetFileSystemError(ErrFailedToMoveFile.WithDetail("File being moved to invalid location"));
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(file->storedLength));
    } catch (const std::bad_alloc&) {
        SetFileSystemError(ErrFailedMemoryAllocation.WithDetail("Whilst moving a file"));
        return false;
    }
    if (!ReadAt(file->offset, data.data(), file->storedLength))
        return false;
    const int64_t newOffset = extent->offset;
    if (!WriteBytes(newOffset, data.data(), file->storedLength))
        return false;

    if (extent->storedLength > file->storedLength) {
        remainder = NewFileRecord(kFreeRecordRequest);
        if (!remainder)
            return false;
        remainder->offset = newOffset + file->storedLength;
        remainder->storedLength = extent->storedLength - file->storedLength;
    }
    // The target leaves the free space before the member points into it.
    RemoveFromFreeList(extent);
    extent->state = kStateDead;
    if (!WriteRecord(extent))
        return false;
    const int64_t oldOffset = file->offset;
    file->offset = newOffset;
    if (!WriteRecord(file))
        return false;
    extent->offset = oldOffset;
    extent->storedLength = file->storedLength;
    if (!AddFreeExtent(extent))
        return false;
    return !remainder || AddFreeExtent(remainder);
}

bool ArchiveFileSystem::MoveOneDirectoryBlock()
{
    if (m_openFileCount != 0)
        return false;
    const std::vector<FileRecord*> frees = CollectFreeExtents();
    if (frees.empty() || m_blocks.size() < 2)
        return false;
    size_t index = 0;
    FileRecord* target = nullptr;
    for (size_t i = m_blocks.size() - 1; i >= 1 && !target; --i) {
        const int64_t need = static_cast<int64_t>(m_blocks[i]->bodySize) + kBlockHeaderSize;
        for (FileRecord* extent : frees) {
            if (extent->offset >= m_blocks[i]->hostOffset)
                break;
            if (extent->storedLength >= need) {
                target = extent;
                index = i;
                break;
            }
        }
    }
    if (!target)
        return false;
    DirectoryBlock* block = m_blocks[index].get();
    DirectoryBlock* previous = m_blocks[index - 1].get();
    const int32_t need = block->bodySize + kBlockHeaderSize;
    const int64_t newOffset = target->offset;
    const int64_t oldOffset = block->hostOffset;

    // Slots for the two free records come first, so the copy below already holds them.
    FileRecord* remainder = nullptr;
    if (target->storedLength > need) {
        remainder = NewFileRecord(kFreeRecordRequest);
        if (!remainder)
            return false;
    }
    FileRecord* oldArea = NewFileRecord(kFreeRecordRequest);
    if (!oldArea)
        return false;
    const int32_t targetLength = target->storedLength;
    RemoveFromFreeList(target);
    target->state = kStateDead;
    if (!WriteRecord(target))
        return false;

    std::vector<uint8_t> image(static_cast<size_t>(need));
    BlockHeader header;
    header.kind = block->kind;
    header.bodySize = block->bodySize;
    header.next = block->next;
    EncodeBlockHeader(header, image.data());
    std::copy(block->body.begin(), block->body.end(), image.begin() + kBlockHeaderSize);
    if (!WriteBytes(newOffset, image.data(), need))
        return false;
    previous->next = newOffset;
    if (!WriteBlockHeader(previous))
        return false;
    block->hostOffset = newOffset;

    if (remainder) {
        remainder->offset = newOffset + need;
        remainder->storedLength = targetLength - need;
        if (!AddFreeExtent(remainder))
            return false;
    }
    oldArea->offset = oldOffset;
    oldArea->storedLength = need;
    return AddFreeExtent(oldArea);
}

bool ArchiveFileSystem::TruncateTrailingFree()
{
    ScopedLock guard(m_lock);
    for (FileRecord* record : m_freeList) {
        if (record->state != kStateFree || record->offset + record->storedLength != m_hostSize)
            continue;
        m_fileInterface->SetLength(m_host, record->offset);
        m_hostSize = m_fileInterface->Size(m_host);
        if (m_hostSize != record->offset) {
            SetFileSystemError(ErrFailedToWriteToFile.WithDetail("Failed to cut the archive"));
            return false;
        }
        record->state = kStateDead;
        return WriteRecord(record);
    }
    return false;
}
