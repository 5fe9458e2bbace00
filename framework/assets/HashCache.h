// The hash store of one archive: digest names to digests, kept in the member "store.hash"
// (format in HASH_STORE.md). The asset manager owns one per open archive; every operation
// takes the store's own lock, so worker threads may share it.
#pragma once

#include "framework/assets/Hash16.h"
#include "framework/assets/StoreJournal.h"
#include "framework/core/Mutex.h"
#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class HashCache {
public:
    static constexpr size_t kMaxNameLength = 65534;
    static constexpr int32_t kStoreLength = 0x100000;
    static constexpr int32_t kSaveInterval = 200;

    // Loads the store from fileName in the archive, which must outlive this object. With a
    // journal path, the records of the names its journal holds are dropped on loading.
    HashCache(const std::string& fileName, CKest::IFileAL* archive, const std::string& journalPath = std::string());
    // Saves when anything changed.
    ~HashCache();
    HashCache(const HashCache&) = delete;
    HashCache& operator=(const HashCache&) = delete;

    void Load();
    // False when the member could not be written in full; the store then stays changed.
    bool Save();
    bool Get(const std::string& name, Hash16& hash);
    // False, and nothing changes, for a name longer than kMaxNameLength.
    bool Set(const std::string& name, const Hash16& hash);
    void Remove(const std::string& name);
    // Called before the member is overwritten: journals the name (false when that failed; the
    // member must then stay as it is). Set ends the change, EndChange ends one that wrote nothing,
    // FailChange one that may have written part of the member: its record goes.
    bool BeginChange(const std::string& name);
    void EndChange(const std::string& name);
    void FailChange(const std::string& name);
    // Appends every name in ascending byte order.
    void ListNames(std::list<std::string>& names);
    bool IsDirty();

private:
    bool SaveLocked();
    // Deletes the journal once the saved store holds every change it names.
    void ClearJournalWhenIdle();

    std::string m_fileName;
    std::map<std::string, Hash16> m_hashes;
    Mutex m_lock;
    CKest::IFileAL* m_archive;
    int32_t m_countdown = 0;
    int32_t m_saveInterval = kSaveInterval;
    bool m_dirty = true;
    std::unique_ptr<StoreJournal> m_journal;
    // Names between BeginChange and Set or EndChange: a save keeps the journal while any is.
    std::set<std::string> m_changing;
    // The journal file may exist and name changes.
    bool m_journalHolds = false;
};
