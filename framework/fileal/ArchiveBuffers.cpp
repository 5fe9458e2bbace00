// The engine's spare buffers.
#include "framework/fileal/ArchiveBuffers.h"

std::vector<uint8_t> ArchiveBuffers::Take()
{
    std::vector<uint8_t> buffer;
    SlimScopedLock lock(m_lock);
    if (!m_spare.empty()) {
        buffer.swap(m_spare.back());
        m_spare.pop_back();
    }
    return buffer;
}

void ArchiveBuffers::Give(std::vector<uint8_t>& buffer)
{
    std::vector<uint8_t> kept;
    kept.swap(buffer);
    kept.clear();
    if (kept.capacity() == 0 || kept.capacity() > kKeptCapacity)
        return;
    SlimScopedLock lock(m_lock);
    if (m_spare.size() < kKept)
        m_spare.push_back(std::move(kept));
}
