// The archive engine's life cycle, path lookup, member opening and reading, and the writers that
// keep each block body in memory equal to its bytes in the host file (but for a slot appended
// and not yet written).
#include "framework/fileal/ArchiveFileSystem.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveFileHandle.h"

#include <algorithm>

using namespace ArchiveFormat;

// Leading, doubled and trailing slashes leave no empty names: "a//b/" gives "a" and "b", and an
// empty path gives an empty list.
std::vector<std::string> SplitArchivePath(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

ArchiveFileSystem::ArchiveFileSystem() : ArchiveFileSystem(nullptr) {}

ArchiveFileSystem::ArchiveFileSystem(std::unique_ptr<CKest::FileInterface> fileInterface)
    : m_fileInterface(fileInterface ? std::move(fileInterface)
                                    : std::unique_ptr<CKest::FileInterface>(new CKest::WinFileInterface))
{
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    Close();
}

void ArchiveFileSystem::Close()
{
    ScopedLock guard(m_lock);
    // The tables and the free list hold plain pointers into the record vectors, so everything here
    // is dropped together under one lock. Each step also works on an archive that is already
    // closed.
    FreeDirectoryTree();
    m_blocks.clear();
    if (m_host) {
        m_fileInterface->Close(m_host);
        m_host = nullptr;
    }
    m_nextDirectoryId = 1;
    m_openFileCount = 0;
    m_freeList.clear();
    m_fileRecords.clear();
    m_directoryRecords.clear();
    m_directoryIds.clear();
    m_clippedRecords.clear();
    // The cached entry lies in a table freed above; left in place, a lookup of the same path after
    // the next Open would return a dangling pointer.
    ClearLookupCache();
}

void ArchiveFileSystem::FreeDirectoryTree()
{
    m_directories.clear();
    m_root = nullptr;
}

void ArchiveFileSystem::ClearLookupCache()
{
    m_lookupCachePath.clear();
    m_lookupCacheResult = nullptr;
}

DirectoryTable* ArchiveFileSystem::GetDirectory(int32_t id)
{
    // Indexing the map inserts a missing id, so asking for a table creates it empty. Callers that
    // must not add one use FindDirectory.
    std::unique_ptr<DirectoryTable>& table = m_directories[id];
    if (!table)
        table.reset(new DirectoryTable);
    return table.get();
}

DirectoryTable* ArchiveFileSystem::FindDirectory(int32_t id) const
{
    auto it = m_directories.find(id);
    return it == m_directories.end() ? nullptr : it->second.get();
}

DirectoryEntry* ArchiveFileSystem::LookupPath(const std::string& path)
{
    // An empty cache path means nothing is cached, so an empty path is always walked. A remembered
    // miss is answered here too, as null.
    if (!m_lookupCachePath.empty() && path == m_lookupCachePath)
        return m_lookupCacheResult;
    // The path is stored with a null result before the walk, so each early return below leaves a
    // cached miss. Whatever adds or removes entries must therefore clear the cache, or a new
    // member stays invisible and a removed one leaves a stale pointer.
    m_lookupCachePath = path;
    m_lookupCacheResult = nullptr;
    const std::vector<std::string> names = SplitArchivePath(path);
    DirectoryTable* table = m_root;
    // The last name is left for the final lookup: "a/b/c" walks through "a" and "b" here. Writing
    // i + 1 keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        if (!table) {
            SetFileSystemError(ErrFileSystemCorrupt.WithDetail("Whilst opening file (1)"));
            return nullptr;
        }
        auto it = table->find(names[i]);
        // A missing name, or a file in the middle of the path, is a plain miss and records no
        // error.
        if (it == table->end() || it->second.kind != 1)
            return nullptr;
        table = FindDirectory(it->second.directory->id);
        if (!table)
            return nullptr;
    }
    if (!table) {
        SetFileSystemError(ErrFileSystemCorrupt.WithDetail("Whilst opening file (2)"));
        return nullptr;
    }
    if (names.empty())
        return nullptr;
    auto it = table->find(names.back());
    if (it == table->end())
        return nullptr;
    m_lookupCacheResult = &it->second;
    return m_lookupCacheResult;
}

ArchiveFileHandle* ArchiveFileSystem::OpenFile(const std::string& path, int mode)
{
    if (FileSystemHasFailed())
        return nullptr;
    if (!m_host) {
        SetFileSystemError(ErrFileSystemNotOpen);
        return nullptr;
    }
    ScopedLock guard(m_lock);
    DirectoryEntry* entry = LookupPath(path);
    if (entry && entry->kind == 1) {
        SetFileSystemError(ErrOpeningDirectoryAsFile);
        return nullptr;
    }
    FileRecord* record = entry ? entry->file : nullptr;
    // Reading needs an existing member; writing may start without one, and the handle then carries
    // a null record.
    if ((mode != 0 && mode != 1) || (mode == 0 && !record))
        return nullptr;
    std::unique_ptr<ArchiveFileHandle> handle(new ArchiveFileHandle(this, record, path, mode));
    // Counted before loading, because Close on the failure path takes the count down again through
    // ReleaseOpenFile.
    ++m_openFileCount;
    if (!handle->Load()) {
        handle->Close();
        return nullptr;
    }
    return handle.release();
}

void ArchiveFileSystem::ReleaseOpenFile(ArchiveFileHandle* handle)
{
    ScopedLock guard(m_lock);
    // Closing the archive sets the count to zero, so a handle released after that must not take it
    // below.
    if (handle && m_openFileCount > 0)
        --m_openFileCount;
}

bool ArchiveFileSystem::ReadAt(int64_t offset, void* buffer, int32_t length)
{
    ScopedLock guard(m_lock);
    // The sum is 64-bit, and a range that runs past the known host length is refused before the
    // host is touched.
    if (m_host && offset >= 0 && length >= 0 && offset + length <= m_hostSize) {
        m_fileInterface->Seek(m_host, offset);
        if (length == 0 || m_fileInterface->Read(buffer, length, m_host) == length)
            return true;
    }
    SetFileSystemError(ErrFailedToReadFile);
    return false;
}

bool ArchiveFileSystem::FileExists(const std::string& path)
{
    ScopedLock guard(m_lock);
    // Any entry counts, a directory as much as a file.
    return LookupPath(path) != nullptr;
}

bool ArchiveFileSystem::WriteBytes(int64_t offset, const void* data, int32_t length)
{
    m_fileInterface->Seek(m_host, offset);
    if (m_fileInterface->Write(data, length, m_host) == length) {
        // Only a write past the end raises the length: 100 bytes at offset 950 of a 1000-byte host
        // make it 1050, while the same write at offset 200 leaves it at 1000.
        m_hostSize = std::max(m_hostSize, offset + length);
        return true;
    }
    SetFileSystemError(ErrFailedToWriteToFile);
    return false;
}

namespace {

int64_t TagHostOffset(const RecordSlot& slot)
{
    // Body offsets count from behind the block header, and a slot's offset names its record, so
    // the tag lies kTagSize earlier.
    return slot.block->hostOffset + kBlockHeaderSize + slot.bodyOffset - kTagSize;
}

uint8_t* TagBodyPointer(const RecordSlot& slot)
{
    return slot.block->body.data() + slot.bodyOffset - kTagSize;
}

}  // namespace

bool ArchiveFileSystem::WriteSlot(const RecordSlot& slot)
{
    DirectoryBlock* block = slot.block;
    const int64_t tagOffset = slot.bodyOffset - kTagSize;
    const bool appended = block->unwrittenSlot == tagOffset;
    // A freshly appended slot goes out together with the end tag behind it in a single write, as
    // its own tag replaces the old end tag in the host. The body must already hold that new end
    // tag.
    if (!WriteBytes(TagHostOffset(slot), TagBodyPointer(slot), kTagSize + slot.slotSize + (appended ? kTagSize : 0)))
        return false;
    // Cleared only after success, so that a repeated write after a failure still carries the end
    // tag.
    if (appended)
        block->unwrittenSlot = -1;
    return true;
}

bool ArchiveFileSystem::WriteRecord(FileRecord* record)
{
    // The record is encoded into the block body first, and WriteSlot then copies those bytes to
    // the host. Changed fields reach neither place until this is called.
    EncodeFileRecord(*record, record->slot.slotSize, TagBodyPointer(record->slot));
    return WriteSlot(record->slot);
}

bool ArchiveFileSystem::WriteDirectoryRecord(DirectoryRecord* record)
{
    EncodeDirectoryRecord(*record, record->slot.slotSize, TagBodyPointer(record->slot));
    return WriteSlot(record->slot);
}

bool ArchiveFileSystem::WriteBlockHeader(DirectoryBlock* block)
{
    BlockHeader header;
    header.kind = block->kind;
    header.bodySize = block->bodySize;
    header.next = block->next;
    uint8_t bytes[kBlockHeaderSize];
    EncodeBlockHeader(header, bytes);
    // Only the header is rewritten, which is enough to change the link to the next block; the body
    // stays as it is.
    return WriteBytes(block->hostOffset, bytes, kBlockHeaderSize);
}
