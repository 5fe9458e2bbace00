// Loading and saving "store.hash": u16 length, name, 16 digest bytes per record, then 0xFFFF,
// zero filler up to 1 MiB. A load stops at the first short read; a save checks every write.
#include "framework/assets/HashCache.h"

#include "framework/assets/DirectFileSystem.h"

#include <cstring>
#include <vector>

namespace {

// Digests live in a map under one lock, are read from the archive on construction and are written
// back whole by Save, by the destructor and now and then by Set. With a journal, BeginChange
// records a name before its file is altered, and Set, EndChange or FailChange closes that change.
// Load drops the digests of names the journal still holds, so a run cut off midway leaves no stale
// digest in use.
constexpr uint16_t kEndMark = 0xFFFF;

void AppendU16(std::string& out, uint16_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

}  // namespace

HashCache::HashCache(const std::string& fileName, CKest::IFileAL* archive, const std::string& journalPath)
    : m_fileName(fileName), m_archive(archive)
{
    if (!journalPath.empty()) {
        // The journal must exist before Load, which reads it.
        m_journal.reset(new StoreJournal(journalPath, DirectFileSystem()));
    }
    Load();
}

HashCache::~HashCache()
{
    Save();
}

void HashCache::Load()
{
    ScopedLock lock(m_lock);
    m_hashes.clear();
    std::set<std::string> changed;
    m_journalHolds = m_journal && m_journal->Read(changed);
    ScopedFile file(m_archive->OpenRead(m_fileName));
    if (file.IsEmpty()) {
        return;
    }
    // Large enough for every 16-bit length, so nameLength needs no range check.
    std::vector<char> name(65536);
    while (true) {
        uint8_t length[2];
        if (file.Read(length, 2) != 2) {
            break;
        }
        const uint16_t nameLength = uint16_t(length[0] | (length[1] << 8));
        if (nameLength == kEndMark) {
            break;
        }
        Hash16 hash;
        if (file.Read(name.data(), nameLength) != nameLength ||
            file.Read(hash.bytes, sizeof(hash.bytes)) != int32_t(sizeof(hash.bytes))) {
            break;
        }
        m_hashes[std::string(name.data(), strnlen(name.data(), nameLength))] = hash;
    }
    file.Close();
    m_dirty = false;
    for (const std::string& changedName : changed) {
        // The erase stands left of the || so that it runs for each name even once m_dirty is set.
        // Names without a stored digest do not force a rewrite.
        m_dirty = m_hashes.erase(changedName) != 0 || m_dirty;
    }
}

bool HashCache::Save()
{
    ScopedLock lock(m_lock);
    return SaveLocked();
}

bool HashCache::SaveLocked()
{
    if (!m_dirty) {
        ClearJournalWhenIdle();
        return true;
    }
    std::string records;
    for (const auto& entry : m_hashes) {
        AppendU16(records, uint16_t(entry.first.size()));
        records += entry.first;
        records.append(reinterpret_cast<const char*>(entry.second.bytes), sizeof(entry.second.bytes));
    }
    AppendU16(records, kEndMark);
    if (records.size() < size_t(kStoreLength)) {
        records.resize(kStoreLength, '\0');
    }
    ScopedFile file(m_archive->OpenWrite(m_fileName));
    if (file.IsEmpty()) {
        return false;
    }
    const int32_t length = int32_t(records.size());
    const bool written = file.Get()->Write(records.data(), length) == length;
    file.Close();
    // After a failed write the map stays dirty and the journal stays filled, so a later save tries
    // again.
    if (written) {
        m_dirty = false;
        ClearJournalWhenIdle();
    }
    return written;
}

void HashCache::ClearJournalWhenIdle()
{
    // Clear empties the whole journal, so it waits until no change is open; otherwise the names of
    // running changes would be lost. If Clear fails, the flag stays up for the next save.
    if (m_journalHolds && m_changing.empty() && m_journal->Clear()) {
        m_journalHolds = false;
    }
}

bool HashCache::Get(const std::string& name, Hash16& hash)
{
    ScopedLock lock(m_lock);
    auto found = m_hashes.find(name);
    if (found == m_hashes.end()) {
        return false;
    }
    hash = found->second;
    return true;
}

bool HashCache::Set(const std::string& name, const Hash16& hash)
{
    ScopedLock lock(m_lock);
    // Closing the change comes first, so a refused name does not hold the journal back, and the
    // save below may already clear it.
    m_changing.erase(name);
    if (name.size() > kMaxNameLength) {
        return false;
    }
    m_dirty = true;
    m_hashes[name] = hash;
    // From a countdown of 2, the third call reaches -1 and saves.
    if (--m_countdown < 0) {
        SaveLocked();
        m_countdown = m_saveInterval;
    }
    return true;
}

void HashCache::Remove(const std::string& name)
{
    ScopedLock lock(m_lock);
    m_dirty = true;
    m_hashes.erase(name);
}

bool HashCache::BeginChange(const std::string& name)
{
    ScopedLock lock(m_lock);
    if (!m_journal) {
        return true;
    }
    m_changing.insert(name);
    // Raised before the append, so even after a failed one a later save clears the journal.
    m_journalHolds = true;
    if (!m_journal->Append(name)) {
        m_changing.erase(name);
        return false;
    }
    return true;
}

void HashCache::EndChange(const std::string& name)
{
    ScopedLock lock(m_lock);
    m_changing.erase(name);
}

void HashCache::FailChange(const std::string& name)
{
    ScopedLock lock(m_lock);
    m_changing.erase(name);
    // The file's content is now uncertain, so its old digest goes too, whereas EndChange keeps it.
    m_dirty = m_hashes.erase(name) != 0 || m_dirty;
}

void HashCache::ListNames(std::list<std::string>& names)
{
    ScopedLock lock(m_lock);
    for (const auto& entry : m_hashes) {
        names.push_back(entry.first);
    }
}

bool HashCache::IsDirty()
{
    ScopedLock lock(m_lock);
    return m_dirty;
}
