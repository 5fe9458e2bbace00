// Compaction: moving members' data, and in the full form whole directory blocks, down into
// earlier free extents, then cutting the free extent at the end of the host file off. Each move
// copies the bytes first, takes the target out of the free space, switches the one record that
// points at the bytes, and frees the old place last, so a crash at any point loses nothing.
#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileSystem.h"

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

bool ArchiveFileSystem::MoveFilesDown(bool quick)
{
    std::vector<FileRecord*> frees = CollectFreeExtents();
    if (frees.empty())
        return false;
    std::vector<FileRecord*> files = CollectLiveFiles();
    if (files.empty())
        return false;
    std::stable_sort(files.begin(), files.end(),
                     [](const FileRecord* a, const FileRecord* b) { return a->offset > b->offset; });
    for (FileRecord* file : files) {
        if (file->state == kStateFree || file->state == kStateDead || file->storedLength == 0)
            continue;
        FileRecord* target = nullptr;
        for (FileRecord* extent : frees) {
            if (extent->offset >= file->offset)
                break;
            if (extent->storedLength >= file->storedLength) {
                target = extent;
                break;
            }
        }
        if (!target) {
            if (quick)
                break;
            continue;
        }
        if (!MoveFileData(file, target))
            return false;
        frees = CollectFreeExtents();
    }
    return TruncateTrailingFree();
}

bool ArchiveFileSystem::MoveFileData(FileRecord* file, FileRecord* extent)
{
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

    FileRecord* remainder = nullptr;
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
    const int64_t size = m_fileInterface->Size(m_host);
    for (FileRecord* record : m_freeList) {
        if (record->state != kStateFree || record->offset + record->storedLength != size)
            continue;
        m_fileInterface->SetLength(m_host, record->offset);
        if (m_fileInterface->Size(m_host) != record->offset) {
            SetFileSystemError(ErrFailedToWriteToFile.WithDetail("Failed to cut the archive"));
            return false;
        }
        record->state = kStateDead;
        return WriteRecord(record);
    }
    return false;
}
