// Indexes over an archive engine's free list, kept by compaction while it runs so that finding a
// free neighbour, taking a dead slot and dropping a record from the list each cost a logarithm
// instead of a walk of the list. The engine owns the list and the records; an index lives on
// the compacting call's stack and is used under the engine's lock only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

struct FileRecord;

class ArchiveFreeIndex {
public:
    // Indexes every record of the list; list order becomes a rising sequence number.
    explicit ArchiveFreeIndex(std::list<FileRecord*>& freeList);
    ArchiveFreeIndex(const ArchiveFreeIndex&) = delete;
    ArchiveFreeIndex& operator=(const ArchiveFreeIndex&) = delete;

    bool Contains(const FileRecord* record) const;
    // Number of a listed record in list order; 0 stands before every record.
    uint64_t Sequence(const FileRecord* record) const;
    // Appends a free or dead record to the end of the list.
    void Append(FileRecord* record);
    // Takes a listed record out of the list.
    void Erase(FileRecord* record);
    // A listed free record turns dead and keeps its place.
    void MarkDead(FileRecord* record);
    // A listed record's state or extent was changed in place: index it anew.
    void Refresh(FileRecord* record);
    // The first dead record in list order whose slot holds size bytes, or null.
    FileRecord* FirstDeadSlot(int32_t size) const;
    // The first free record after the one numbered after whose extent ends at end (or starts at
    // start), or null.
    FileRecord* NextFreeEndingAt(int64_t end, uint64_t after) const;
    FileRecord* NextFreeStartingAt(int64_t start, uint64_t after) const;

private:
    typedef std::pair<int64_t, uint64_t> Key;

    // A listed record's place and the keys it is indexed under.
    struct Place {
        std::list<FileRecord*>::iterator at;
        uint64_t sequence = 0;
        uint8_t state = 0;
        int64_t start = 0;
        int64_t end = 0;
        int32_t slotSize = 0;
    };

    void Index(FileRecord* record, Place& place);
    void Unindex(const Place& place);
    static FileRecord* FirstAfter(const std::map<Key, FileRecord*>& keys, int64_t value, uint64_t after);

    std::list<FileRecord*>& m_list;
    uint64_t m_nextSequence = 1;
    std::unordered_map<const FileRecord*, Place> m_places;
    std::map<Key, FileRecord*> m_freeByStart;
    std::map<Key, FileRecord*> m_freeByEnd;
    // Dead records: slot size -> sequence numbers -> record.
    std::map<int32_t, std::map<uint64_t, FileRecord*>> m_deadBySlot;
};
