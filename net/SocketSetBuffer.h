// The three socket sets of one select() poll, grown to hold every polled socket. Owned by
// the connection manager; logging thread only.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SocketSetBuffer {
public:
    SocketSetBuffer();

    // Puts every socket into all three sets, duplicates skipped; grows the sets when needed.
    void Fill(const std::vector<SOCKET>& sockets);
    fd_set* Read() { return Set(0); }
    fd_set* Write() { return Set(1); }
    fd_set* Except() { return Set(2); }
    size_t Capacity() const { return m_capacity; }

private:
    fd_set* Set(size_t index) { return reinterpret_cast<fd_set*>(m_sets[index].get()); }
    void Allocate(size_t capacity);

    std::unique_ptr<uint64_t[]> m_sets[3];
    size_t m_capacity;
};
