// Files held as strings in a map, for the hash-store tests.
#include "MemoryFileSystem.h"

#include <cstring>

// Serves reads and writes from byte strings kept in a map under their paths. A handle holds its
// path and its own position, and looks the string up again under the owner's lock for each
// transfer or size query, so two handles on one path share bytes but move separately. Handles
// refer to the file system that opened them, which must outlive them, and Close ends their life.
class MemoryFile : public CKest::IFile {
public:
    MemoryFile(MemoryFileSystem& owner, const std::string& path) : m_owner(owner), m_path(path) {}

    int32_t Read(void* buffer, int32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_owner.m_lock);
        const std::string& data = m_owner.m_files[m_path];
        const int64_t left = int64_t(data.size()) - m_position;
        // With 10 bytes stored and the position at 8, a request for 5 gives 2; at or past the end
        // it gives 0.
        const int32_t count = left <= 0 ? 0 : int32_t(left < length ? left : length);
        std::memcpy(buffer, data.data() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    int32_t Write(const void* buffer, int32_t length) override
    {
        int32_t count = length;
        const int64_t budget = m_owner.writeBudget.load();
        if (budget >= 0) {
            // With a budget of 5, a write of 8 stores and returns 5, and the next one returns 0. A
            // negative budget skips this step.
            count = budget < length ? int32_t(budget) : length;
            m_owner.writeBudget -= count;
        }
        std::lock_guard<std::mutex> lock(m_owner.m_lock);
        std::string& data = m_owner.m_files[m_path];
        // Grows the string but does not shrink it, so overwriting the middle keeps the tail. A gap
        // left by seeking past the end is filled with zero bytes.
        if (data.size() < size_t(m_position) + size_t(count)) {
            data.resize(size_t(m_position) + size_t(count));
        }
        std::memcpy(&data[size_t(m_position)], buffer, size_t(count));
        m_position += count;
        return count;
    }
    // The destructor is private, so handles live on the heap and end here; the pointer is dead
    // afterwards.
    void Close() override { delete this; }
    bool Eof() override { return m_position >= Size(); }
    int32_t Tell() override { return m_position; }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        // Origin 0 counts from the start, 1 from the current position, and other values from the
        // end.
        m_position = origin == 0 ? offset : origin == 1 ? m_position + offset : Size() + offset;
        return offset;
    }
    int32_t Size() override
    {
        std::lock_guard<std::mutex> lock(m_owner.m_lock);
        return int32_t(m_owner.m_files[m_path].size());
    }
    bool Flush() override { return true; }
    DateTime GetModificationTime() override { return DateTime(); }

private:
    ~MemoryFile() override = default;

    MemoryFileSystem& m_owner;
    std::string m_path;
    int32_t m_position = 0;
};

CKest::IFile* MemoryFileSystem::OpenRead(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock is held here and is not recursive, so the constructor must not call Read, Write or
    // Size.
    return m_files.count(path) != 0 ? new MemoryFile(*this, path) : nullptr;
}

CKest::IFile* MemoryFileSystem::OpenReadWrite(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Creates an empty entry for a new path and leaves an existing file's bytes alone, unlike
    // OpenWrite.
    m_files[path];
    return new MemoryFile(*this, path);
}

CKest::IFile* MemoryFileSystem::OpenWrite(const std::string& path)
{
    // Checked before counting and clearing, so a refused open leaves both the counter and the old
    // contents untouched.
    if (refuseOpenWrite) {
        return nullptr;
    }
    ++opensForWrite;
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[path].clear();
    return new MemoryFile(*this, path);
}

bool MemoryFileSystem::Exists(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_files.count(path) != 0;
}

bool MemoryFileSystem::Delete(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_files.erase(path) != 0;
}

std::string MemoryFileSystem::Contents(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_files[path];
}

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[path] = bytes;
}
