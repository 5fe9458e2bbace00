// The member data encoding: one deflate pass with the sync flush that is never finished, and
// its checked inflation into a buffer of the recorded size. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ArchiveCodec {

// Level 5, window bits 15, memory level 8, default strategy. False when zlib refuses or the
// output cannot be allocated.
bool DeflateMember(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
// True only when the stream inflates without error into exactly outLength bytes, no more.
bool InflateMember(const uint8_t* stored, size_t storedLength, uint8_t* out, size_t outLength);

}  // namespace ArchiveCodec
