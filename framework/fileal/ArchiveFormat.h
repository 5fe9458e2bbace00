// Byte layout of the archive host file: block headers, tags, directory and file records, the
// record size rules and the new-archive image. Pure functions over byte buffers; no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ArchiveFormat {

const int32_t kBlockHeaderSize = 16;
const int32_t kBlockBodySize = 51200;
const int32_t kBlockKind = 1;
const int32_t kTagSize = 4;

const int32_t kTagEnd = 0;
const int32_t kTagDirectory = 1;
const int32_t kTagFile = 2;

// Bytes before the name in each record.
const int32_t kDirectoryFixedSize = 16;
const int32_t kFileFixedSize = 28;
const int32_t kMinimumNameRoom = 16;
// The size asked for a compaction's free-extent record (an empty name): a 48-byte slot.
const int32_t kFreeRecordRequest = 45;
const int32_t kRootRecordSize = 24;
const char kRootName[] = "!ROOT!";

const uint8_t kStateLive = 0;
const uint8_t kStateFree = 1;
const uint8_t kStateDead = 2;
const uint8_t kFlagDeflated = 0x01;
const int16_t kDeflateLevel = 5;

// Largest host file the 32-bit positions reach.
const int64_t kMaximumHostSize = 0xFFFFFFFFll;
// Deflate cannot expand more than about 1032 to 1, so more contents than this per stored byte
// (plus a small constant) mark a record as corrupt.
const int64_t kMaximumInflateRatio = 1032;

int32_t ReadInt32(const uint8_t* p);
int16_t ReadInt16(const uint8_t* p);
int64_t ReadInt64(const uint8_t* p);
void PutInt32(uint8_t* p, int32_t value);
void PutInt16(uint8_t* p, int16_t value);
void PutInt64(uint8_t* p, int64_t value);

int32_t RoundUp4(int32_t size);
// Record sizes this system writes for a name of nameLength bytes.
int32_t DirectoryRecordSize(size_t nameLength);
int32_t FileRecordSize(size_t nameLength);

struct BlockHeader {
    int32_t kind = kBlockKind;
    int32_t bodySize = kBlockBodySize;
    int64_t next = 0;
};
void EncodeBlockHeader(const BlockHeader& header, uint8_t* out);
BlockHeader DecodeBlockHeader(const uint8_t* in);

struct DirectoryFields {
    int32_t parent = 0;
    int32_t id = 0;
    std::string name;
};

struct FileFields {
    int32_t parent = 0;
    uint8_t state = kStateFree;
    uint8_t flags = 0;
    int16_t level = 0;
    int32_t uncompressedSize = 0;
    int64_t offset = 0;
    int32_t storedLength = 0;
    std::string name;
};

// Each writes tag and record into slot bytes (kTagSize + slotSize), the rest of the slot zero.
// The name must fit: fixed size + name + terminator <= slotSize.
void EncodeDirectoryRecord(const DirectoryFields& fields, int32_t slotSize, uint8_t* slot);
void EncodeFileRecord(const FileFields& fields, int32_t slotSize, uint8_t* slot);

// Each decodes a record of size bytes at record; false when it is shorter than its fixed fields
// or its name has no terminator inside it. In a file record only what its state gives meaning
// must be there: the state byte of a dead slot, the extent of a free record.
bool DecodeDirectoryRecord(const uint8_t* record, int32_t size, DirectoryFields& fields);
bool DecodeFileRecord(const uint8_t* record, int32_t size, FileFields& fields);

// The 51216 bytes of a newly created archive.
std::vector<uint8_t> NewArchiveImage();
// A header and an empty body (end tag at 0) of kBlockBodySize bytes.
std::vector<uint8_t> EmptyBlockImage();

}  // namespace ArchiveFormat
