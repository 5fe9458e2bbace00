// The free-list indexes: list positions, free records by start and by end, dead slots by size.
#include "framework/fileal/ArchiveFreeIndex.h"

#include "framework/fileal/ArchiveFileSystem.h"

using namespace ArchiveFormat;

// Keeps lookup maps in step with a free list so that records can be found by extent or slot size
// while list order still decides between candidates. Each listed record has a Place holding its
// list iterator, its sequence number and a copy of the keys it was filed under. Those copies let
// Unindex find the old entries even after the record's own fields have changed, so an in-place
// change must be followed by Refresh. The list is held by reference: it must outlive the index,
// and while the index is in use, insertions and removals have to go through it. Records are only
// added at the end, so rising numbers match list order.
ArchiveFreeIndex::ArchiveFreeIndex(std::list<FileRecord*>& freeList) : m_list(freeList)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        Place& place = m_places[*it];
        place.at = it;
        place.sequence = m_nextSequence++;
        Index(*it, place);
    }
}

bool ArchiveFreeIndex::Contains(const FileRecord* record) const
{
    return m_places.count(record) != 0;
}

uint64_t ArchiveFreeIndex::Sequence(const FileRecord* record) const
{
    auto it = m_places.find(record);
    // Numbers start at 1, so 0 means the record is not listed and, passed as after, starts a
    // search at the first record.
    return it == m_places.end() ? 0 : it->second.sequence;
}

void ArchiveFreeIndex::Append(FileRecord* record)
{
    // The record must not be listed already: its Place would be overwritten, and the keys and
    // iterator of the first entry lost.
    Place& place = m_places[record];
    // List iterators stay valid while other elements come and go, so Erase can later remove this
    // one without a walk.
    place.at = m_list.insert(m_list.end(), record);
    place.sequence = m_nextSequence++;
    Index(record, place);
}

void ArchiveFreeIndex::Erase(FileRecord* record)
{
    auto it = m_places.find(record);
    if (it == m_places.end())
        return;
    // The Place supplies both the keys and the list iterator, so it is removed last.
    Unindex(it->second);
    m_list.erase(it->second.at);
    m_places.erase(it);
}

void ArchiveFreeIndex::MarkDead(FileRecord* record)
{
    auto it = m_places.find(record);
    if (it == m_places.end())
        return;
    // The old keys must go before Index overwrites them in the Place. The sequence number is kept,
    // so the record keeps its turn among the dead slots.
    Unindex(it->second);
    record->state = kStateDead;
    Index(record, it->second);
}

void ArchiveFreeIndex::Refresh(FileRecord* record)
{
    auto it = m_places.find(record);
    if (it == m_places.end())
        return;
    Unindex(it->second);
    Index(record, it->second);
}

FileRecord* ArchiveFreeIndex::FirstDeadSlot(int32_t size) const
{
    FileRecord* first = nullptr;
    uint64_t firstSequence = 0;
    // Every slot size from size upwards is visited, because the earliest in list order wins, not
    // the tightest fit. For size 40, with a 48-byte slot numbered 7 and a 64-byte slot numbered 3,
    // the 64-byte slot is returned.
    for (auto it = m_deadBySlot.lower_bound(size); it != m_deadBySlot.end(); ++it) {
        // Taking begin() needs a non-empty inner map, which holds because Unindex drops a size as
        // soon as its last record leaves.
        const auto& earliest = *it->second.begin();
        if (!first || earliest.first < firstSequence) {
            first = earliest.second;
            firstSequence = earliest.first;
        }
    }
    return first;
}

FileRecord* ArchiveFreeIndex::NextFreeEndingAt(int64_t end, uint64_t after) const
{
    // Passing the number of the previous result as after steps through all free records that share
    // this end, in list order.
    return FirstAfter(m_freeByEnd, end, after);
}

FileRecord* ArchiveFreeIndex::NextFreeStartingAt(int64_t start, uint64_t after) const
{
    return FirstAfter(m_freeByStart, start, after);
}

FileRecord* ArchiveFreeIndex::FirstAfter(const std::map<Key, FileRecord*>& keys, int64_t value,
                                         uint64_t after)
{
    // Keys sort by value, then by sequence. With (100,2), (100,5) and (160,1), value 100 after 2
    // finds (100,5); after 5 the search lands on (160,1), whose value differs, so the result is
    // null.
    auto it = keys.upper_bound(Key(value, after));
    return it != keys.end() && it->first.first == value ? it->second : nullptr;
}

void ArchiveFreeIndex::Index(FileRecord* record, Place& place)
{
    place.state = record->state;
    place.start = record->offset;
    place.end = record->offset + record->storedLength;
    place.slotSize = record->slot.slotSize;
    // A record in any other state gets a Place but no entry in the maps, so no search returns it.
    if (place.state == kStateFree) {
        m_freeByStart[Key(place.start, place.sequence)] = record;
        m_freeByEnd[Key(place.end, place.sequence)] = record;
    } else if (place.state == kStateDead) {
        m_deadBySlot[place.slotSize][place.sequence] = record;
    }
}

void ArchiveFreeIndex::Unindex(const Place& place)
{
    if (place.state == kStateFree) {
        m_freeByStart.erase(Key(place.start, place.sequence));
        m_freeByEnd.erase(Key(place.end, place.sequence));
    } else if (place.state == kStateDead) {
        auto it = m_deadBySlot.find(place.slotSize);
        if (it != m_deadBySlot.end()) {
            it->second.erase(place.sequence);
            if (it->second.empty())
                m_deadBySlot.erase(it);
        }
    }
}
