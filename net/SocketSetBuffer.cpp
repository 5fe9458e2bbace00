// Growable Winsock socket sets: a count followed by the sockets.
#include "net/SocketSetBuffer.h"

#include <algorithm>
#include <cstddef>

namespace {

// Builds three identical sets for one select() poll, in fd_set's layout but with room chosen at
// run time. Duplicates go first, then the buffers grow if needed, then each set is rewritten
// whole. Refill before each poll, because select() overwrites its sets with its results.
constexpr size_t kInitialCapacity = 64;

size_t SetBytes(size_t capacity)
{
    return offsetof(fd_set, fd_array) + capacity * sizeof(SOCKET);
}

}  // namespace

SocketSetBuffer::SocketSetBuffer() : m_capacity(0)
{
    Allocate(kInitialCapacity);
}

void SocketSetBuffer::Allocate(size_t capacity)
{
    // Rounded up to whole 8-byte words, which also keeps the sockets aligned.
    size_t words = (SetBytes(capacity) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    for (std::unique_ptr<uint64_t[]>& set : m_sets) {
        set.reset(new uint64_t[words]());
    }
    m_capacity = capacity;
}

void SocketSetBuffer::Fill(const std::vector<SOCKET>& sockets)
{
    std::vector<SOCKET> unique;
    for (SOCKET socket : sockets) {
        if (std::find(unique.begin(), unique.end(), socket) == unique.end()) {
            unique.push_back(socket);
        }
    }
    if (unique.size() >= m_capacity) {
        // Drops the old contents, so it must come before the copying below.
        Allocate(unique.size());
    }
    for (size_t index = 0; index < 3; ++index) {
        fd_set* set = Set(index);
        set->fd_count = static_cast<u_int>(unique.size());
        std::copy(unique.begin(), unique.end(), set->fd_array);
    }
}
