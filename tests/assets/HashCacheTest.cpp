// The hash store over an in-memory file system: record layout and filler, load cases (cut
// records, duplicates, zero bytes in names), the save cadence, failed writes, over-long names
// and three threads sharing one store.
#include "MemoryFileSystem.h"

#include "framework/assets/HashCache.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const char kStore[] = "store.hash";

Hash16 HashOf(uint8_t seed)
{
    Hash16 hash;
    for (int i = 0; i < 16; ++i) {
        // The sum is cut to a byte, so seeds near the top wrap: 250 gives 250 to 255 and then 0 to
        // 9.
        hash.bytes[i] = uint8_t(seed + i);
    }
    return hash;
}

// Builds the expected bytes by hand, apart from the store's own code: a two-byte length with the
// low byte first, the name without a terminator, then 16 digest bytes. "abc" gives 03 00, three
// letters and the digest, 21 bytes in all.
std::string Record(const std::string& name, const Hash16& hash)
{
    std::string out;
    out += char(name.size() & 0xFF);
    out += char(name.size() >> 8);
    out += name;
    out.append(reinterpret_cast<const char*>(hash.bytes), 16);
    return out;
}

// A length field of 0xFFFF in place of a record ends the list, so no name may be 65535 bytes long.
const std::string kEnd("\xFF\xFF", 2);

TEST(HashCacheTest, SavedLayoutIsSortedRecordsEndMarkAndFiller)
{
    // Declared before the store so that it outlives it: the store writes through it once more in
    // its destructor.
    MemoryFileSystem files;
    {
        HashCache store(kStore, &files);
        // Set in reverse order to show the sorting. Only the first Set saves at once, so the
        // second reaches the file when the store is destroyed at the end of the block.
        EXPECT_TRUE(store.Set("zebra", HashOf(2)));
        EXPECT_TRUE(store.Set("abc", HashOf(1)));
    }
    const std::string saved = files.Contents(kStore);
    ASSERT_EQ(saved.size(), 1048576u);
    const std::string records = Record("abc", HashOf(1)) + Record("zebra", HashOf(2)) + kEnd;
    // 21 bytes for "abc", 23 for "zebra" and 2 for the end mark.
    ASSERT_EQ(records.size(), 46u);
    EXPECT_EQ(saved.substr(0, 46), records);
    EXPECT_EQ(saved.find_first_not_of('\0', 46), std::string::npos);
}

TEST(HashCacheTest, NewStoreWithoutUpdatesIsWrittenWithOnlyTheEndMark)
{
    MemoryFileSystem files;
    { HashCache store(kStore, &files); }
    const std::string saved = files.Contents(kStore);
    ASSERT_EQ(saved.size(), 1048576u);
    EXPECT_EQ(saved.substr(0, 2), kEnd);
    EXPECT_EQ(saved.find_first_not_of('\0', 2), std::string::npos);
}

TEST(HashCacheTest, LoadCases)
{
    // Each of these records is 2 + 5 + 16 = 23 bytes, so a cut after 4 bytes of b falls inside its
    // name and one 3 bytes short falls inside its digest. The loader keeps the whole records
    // before a cut and drops the broken one. A name with a zero byte is shortened at that byte, so
    // "x\0y" is found as "x".
    const std::string a = Record("a/one", HashOf(1));
    const std::string b = Record("b/two", HashOf(2));
    const struct {
        const char* label;
        std::string bytes;
        std::vector<std::pair<std::string, Hash16>> expected;
    } cases[] = {
        {"empty file", "", {}},
        {"only the end mark", kEnd, {}},
        {"two records", a + b + kEnd, {{"a/one", HashOf(1)}, {"b/two", HashOf(2)}}},
        {"no end mark", a + b, {{"a/one", HashOf(1)}, {"b/two", HashOf(2)}}},
        {"cut in the second name", a + b.substr(0, 4), {{"a/one", HashOf(1)}}},
        {"cut in the second digest", a + b.substr(0, b.size() - 3), {{"a/one", HashOf(1)}}},
        {"cut in a length", a + b.substr(0, 1), {{"a/one", HashOf(1)}}},
        {"duplicate name: the later wins", a + Record("a/one", HashOf(9)) + kEnd, {{"a/one", HashOf(9)}}},
        {"zero byte in a name", Record(std::string("x\0y", 3), HashOf(3)) + kEnd, {{"x", HashOf(3)}}},
        {"records after the end mark are ignored", a + kEnd + b, {{"a/one", HashOf(1)}}},
        {"filler after the end mark", a + kEnd + std::string(1000, '\0'), {{"a/one", HashOf(1)}}},
    };
    for (const auto& c : cases) {
        MemoryFileSystem files;
        files.Put(kStore, c.bytes);
        HashCache store(kStore, &files);
        std::list<std::string> names;
        store.ListNames(names);
        // The count is compared as well as the entries, so a record that should have been dropped
        // cannot slip in unnoticed.
        ASSERT_EQ(names.size(), c.expected.size()) << c.label;
        for (const auto& entry : c.expected) {
            Hash16 hash;
            ASSERT_TRUE(store.Get(entry.first, hash)) << c.label;
            EXPECT_EQ(hash, entry.second) << c.label;
        }
        // Loading leaves the store clean even when the file was cut or empty.
        EXPECT_FALSE(store.IsDirty()) << c.label;
    }
}

TEST(HashCacheTest, SaveCadenceFirstUpdateThenEvery201st)
{
    MemoryFileSystem files;
    HashCache store(kStore, &files);
    EXPECT_EQ(files.opensForWrite.load(), 0);
    store.Set("n0", HashOf(0));
    EXPECT_EQ(files.opensForWrite.load(), 1);
    // The first Set has just saved. These 200 updates are held in memory, and the next Set, the
    // 201st since that save, writes the file again.
    for (int i = 1; i <= 200; ++i) {
        store.Set("n" + std::to_string(i), HashOf(uint8_t(i)));
    }
    EXPECT_EQ(files.opensForWrite.load(), 1);
    store.Set("n201", HashOf(201));
    EXPECT_EQ(files.opensForWrite.load(), 2);
    // A removal marks the store as changed but, this soon after a save, does not write by itself.
    store.Remove("n5");
    EXPECT_EQ(files.opensForWrite.load(), 2);
    EXPECT_TRUE(store.IsDirty());
}

TEST(HashCacheTest, ShortWriteKeepsTheStoreDirtyUntilAWholeSave)
{
    MemoryFileSystem files;
    HashCache store(kStore, &files);
    // The record and end mark take only 21 bytes and would fit, but the file is 1048576 bytes with
    // its filler. A save counts only when all of it was written.
    files.writeBudget = 1000;
    store.Set("a", HashOf(1));
    EXPECT_TRUE(store.IsDirty());
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.IsDirty());
    // A budget of -1 lifts the limit, and the same Save now succeeds without another Set: the
    // failed attempts have not lost the entry.
    files.writeBudget = -1;
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(files.Contents(kStore).substr(0, 21), Record("a", HashOf(1)) + kEnd);
}

TEST(HashCacheTest, RefusedOpenKeepsTheStoreDirty)
{
    MemoryFileSystem files;
    HashCache store(kStore, &files);
    files.refuseOpenWrite = true;
    store.Set("a", HashOf(1));
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.IsDirty());
    // Lifted before the store is destroyed at the end of the test, so that its last save can open
    // the file.
    files.refuseOpenWrite = false;
}

TEST(HashCacheTest, NameLengthsAtTheEndMarkAreRefused)
{
    MemoryFileSystem files;
    {
        HashCache store(kStore, &files);
        // 65534 is the longest name the format can hold. One byte more would store 0xFFFF and read
        // back as the end mark, and 70000 would be cut to 4464 in the two-byte length and throw
        // off every record after it.
        EXPECT_TRUE(store.Set(std::string(65534, 'n'), HashOf(1)));
        EXPECT_FALSE(store.Set(std::string(65535, 'n'), HashOf(2)));
        EXPECT_FALSE(store.Set(std::string(70000, 'n'), HashOf(3)));
        // A refused name leaves the store in working order, and the reload below proves that no
        // part of it reached the file.
        EXPECT_TRUE(store.Set("after", HashOf(4)));
    }
    HashCache reloaded(kStore, &files);
    std::list<std::string> names;
    reloaded.ListNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.front(), "after");
    EXPECT_EQ(names.back().size(), 65534u);
}

TEST(HashCacheTest, ThreeThreadsGetAndSet)
{
    MemoryFileSystem files;
    {
        HashCache store(kStore, &files);
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            // The thread number is captured by value because the loop goes on changing t. It leads
            // every name, so threads never touch each other's entries and each must read back just
            // what it set.
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 400; ++i) {
                    const std::string name = "t" + std::to_string(t) + "/" + std::to_string(i);
                    store.Set(name, HashOf(uint8_t(t * 50 + i)));
                    Hash16 hash;
                    EXPECT_TRUE(store.Get(name, hash));
                    EXPECT_EQ(hash, HashOf(uint8_t(t * 50 + i)));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // With 1200 updates the cadence saves last at update 1006; the remaining 194 reach the file
    // only through the destructor, which has to run before this reload.
    HashCache reloaded(kStore, &files);
    std::list<std::string> names;
    reloaded.ListNames(names);
    EXPECT_EQ(names.size(), 1200u);
}

}  // namespace
