// Spare byte buffers of one archive engine for member contents and deflated bytes: a store of
// many members reuses memory the process has already touched instead of fresh pages for each.
// Any thread; at most kKept buffers of at most kKeptCapacity bytes wait.
#pragma once

#include "framework/core/SlimLock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ArchiveBuffers {
public:
    static constexpr size_t kKept = 4;
    static constexpr size_t kKeptCapacity = 0x100000;

    ArchiveBuffers() = default;
    ArchiveBuffers(const ArchiveBuffers&) = delete;
    ArchiveBuffers& operator=(const ArchiveBuffers&) = delete;

    // An empty buffer, with the capacity of a spare one when one waits.
    std::vector<uint8_t> Take();
    // Empties the buffer and keeps it as a spare when there is room for it.
    void Give(std::vector<uint8_t>& buffer);

private:
    SlimLock m_lock;
    std::vector<std::vector<uint8_t>> m_spare;
};
