// The journal of a hash store: a plain file beside the archive naming the members whose bytes
// may have changed since the store was last saved (format in HASH_STORE.md). A name goes in
// before its member is overwritten and the store drops the records of every name in it when it
// loads, so a record saved before a crash never stands for bytes written after it. Owned and
// locked by its HashCache.
#pragma once

#include "framework/fileal/FileAL.h"

#include <set>
#include <string>

class StoreJournal {
public:
    StoreJournal(const std::string& path, CKest::IFileAL& fileSystem);

    // Adds the names of every whole record; false when there is no journal file.
    bool Read(std::set<std::string>& names);
    // False when the record could not be written whole.
    bool Append(const std::string& name);
    // Deletes the journal; true when it is gone.
    bool Clear();

private:
    std::string m_path;
    CKest::IFileAL& m_fileSystem;
};
