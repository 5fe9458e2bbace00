// Encoding and decoding of the archive's fixed-layout parts; little-endian throughout.
#include "framework/fileal/ArchiveFormat.h"

#include <algorithm>
#include <cstring>

namespace ArchiveFormat {

// Translates block headers and directory and file records between structs and raw bytes, and
// builds the images of a new archive and of an empty block. The integer helpers work byte by byte,
// so buffers need no alignment and the processor's own byte order has no effect. Encoders take a
// slot pointer at the tag and write the record kTagSize bytes further on; decoders take a pointer
// to the record itself, after the caller has read the tag. Sizes named slotSize leave out the tag.
// Decoders check the given size before they touch the bytes it must cover, while encoders rely on
// the caller for a large enough buffer.
int32_t ReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t ReadInt16(const uint8_t* p)
{
    // The operands are promoted to int, so the shift loses no bits; bytes FF FF come back as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

int64_t ReadInt64(const uint8_t* p)
{
    // The step through uint32_t stops sign extension: a low half of FFFFFFFF would otherwise widen
    // to 64 one bits and overwrite the high half.
    const uint64_t low = static_cast<uint32_t>(ReadInt32(p));
    const uint64_t high = static_cast<uint32_t>(ReadInt32(p + 4));
    return static_cast<int64_t>(low | high << 32);
}

void PutInt32(uint8_t* p, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void PutInt16(uint8_t* p, int16_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutInt64(uint8_t* p, int64_t value)
{
    const uint64_t v = static_cast<uint64_t>(value);
    PutInt32(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
    PutInt32(p + 4, static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

int32_t RoundUp4(int32_t size)
{
    // Adding 3 and clearing the two low bits gives 45 -> 48 and leaves 48 as it is.
    return (size + 3) & ~3;
}

int32_t DirectoryRecordSize(size_t nameLength)
{
    // A short name still gets kMinimumNameRoom bytes: 6 characters need 7 with the terminator but
    // get 16, so the record is 16 + 1 + 16 = 33, rounded to 36. With 20 characters the room is 21
    // and the record 38, rounded to 40.
    const int32_t room = std::max<int32_t>(static_cast<int32_t>(nameLength) + 1, kMinimumNameRoom);
    return RoundUp4(kDirectoryFixedSize + 1 + room);
}

int32_t FileRecordSize(size_t nameLength)
{
    // An empty name gives 28 + 1 + 16 = 45, rounded to 48, the same slot that kFreeRecordRequest
    // leads to.
    const int32_t room = std::max<int32_t>(static_cast<int32_t>(nameLength) + 1, kMinimumNameRoom);
    return RoundUp4(kFileFixedSize + 1 + room);
}

void EncodeBlockHeader(const BlockHeader& header, uint8_t* out)
{
    PutInt32(out, header.kind);
    PutInt32(out + 4, header.bodySize);
    PutInt64(out + 8, header.next);
}

BlockHeader DecodeBlockHeader(const uint8_t* in)
{
    BlockHeader header;
    header.kind = ReadInt32(in);
    header.bodySize = ReadInt32(in + 4);
    header.next = ReadInt64(in + 8);
    return header;
}

void EncodeDirectoryRecord(const DirectoryFields& fields, int32_t slotSize, uint8_t* slot)
{
    // Clearing the slot also supplies the name's terminator and zeroes the bytes that no field
    // below fills, so no old contents of a reused slot remain.
    std::memset(slot, 0, static_cast<size_t>(kTagSize + slotSize));
    PutInt32(slot, kTagDirectory);
    uint8_t* record = slot + kTagSize;
    // The size is stored in 16 bits, so slotSize must stay within 32767; a larger one would read
    // back negative and be refused by ParseBlock.
    PutInt16(record, static_cast<int16_t>(slotSize));
    PutInt32(record + 4, fields.parent);
    PutInt32(record + 8, fields.id);
    std::memcpy(record + kDirectoryFixedSize, fields.name.data(), fields.name.size());
}

void EncodeFileRecord(const FileFields& fields, int32_t slotSize, uint8_t* slot)
{
    std::memset(slot, 0, static_cast<size_t>(kTagSize + slotSize));
    PutInt32(slot, kTagFile);
    uint8_t* record = slot + kTagSize;
    PutInt16(record, static_cast<int16_t>(slotSize));
    PutInt32(record + 4, fields.parent);
    record[8] = fields.state;
    record[9] = fields.flags;
    PutInt16(record + 10, fields.level);
    PutInt32(record + 12, fields.uncompressedSize);
    PutInt64(record + 16, fields.offset);
    PutInt32(record + 24, fields.storedLength);
    // Only the characters are copied; the terminator is the zero left by the memset, which is why
    // the name must end before the slot does.
    std::memcpy(record + kFileFixedSize, fields.name.data(), fields.name.size());
}

namespace {

bool DecodeName(const uint8_t* record, int32_t fixedSize, int32_t size, std::string& name)
{
    // At least one byte must follow the fixed fields to hold a terminator, so the shortest
    // directory record is 17 bytes and the shortest named file record 29.
    if (size < fixedSize + 1)
        return false;
    const uint8_t* begin = record + fixedSize;
    // The search stops at the end of this record, so an unterminated name cannot run on into the
    // next one.
    const void* terminator = std::memchr(begin, 0, static_cast<size_t>(size - fixedSize));
    if (!terminator)
        return false;
    name.assign(reinterpret_cast<const char*>(begin), static_cast<const uint8_t*>(terminator) - begin);
    return true;
}

}  // namespace

bool DecodeDirectoryRecord(const uint8_t* record, int32_t size, DirectoryFields& fields)
{
    // The name is decoded first because its size check also proves that the fixed fields read
    // below lie inside the record.
    if (!DecodeName(record, kDirectoryFixedSize, size, fields.name))
        return false;
    fields.parent = ReadInt32(record + 4);
    fields.id = ReadInt32(record + 8);
    return true;
}

bool DecodeFileRecord(const uint8_t* record, int32_t size, FileFields& fields)
{
    // The state is the byte at index 8, so 9 bytes are enough to tell whether a slot is dead.
    const int32_t stateEnd = 9;
    if (size < stateEnd)
        return false;
    // Resetting first means a dead record returns with default values in every field but its
    // state, whatever the caller's struct held.
    fields = FileFields();
    fields.state = record[8];
    if (fields.state == kStateDead)
        return true;
    if (!DecodeName(record, kFileFixedSize, size, fields.name)) {
        // A free record may lack a terminated name, but its extent is still needed, so all 28
        // fixed bytes must be present. A live record without a name terminator fails.
        if (fields.state != kStateFree || size < kFileFixedSize)
            return false;
        fields.name.clear();
    }
    fields.parent = ReadInt32(record + 4);
    fields.state = record[8];
    fields.flags = record[9];
    fields.level = ReadInt16(record + 10);
    fields.uncompressedSize = ReadInt32(record + 12);
    fields.offset = ReadInt64(record + 16);
    fields.storedLength = ReadInt32(record + 24);
    return true;
}

std::vector<uint8_t> NewArchiveImage()
{
    // The zero fill doubles as the end tag, since kTagEnd is 0: parsing stops at the first tag
    // position after the root record.
    std::vector<uint8_t> image(static_cast<size_t>(kBlockHeaderSize + kBlockBodySize), 0);
    EncodeBlockHeader(BlockHeader(), image.data());
    DirectoryFields root;
    // A parent of -1 keeps the root from being entered in any directory's table when the archive
    // is opened.
    root.parent = -1;
    root.id = 0;
    root.name = kRootName;
    // The root's slot is smaller than DirectoryRecordSize would give: 16 fixed bytes, 6 characters
    // and a terminator make 23, which fit in 24.
    EncodeDirectoryRecord(root, kRootRecordSize, image.data() + kBlockHeaderSize);
    return image;
}

std::vector<uint8_t> EmptyBlockImage()
{
    std::vector<uint8_t> image(static_cast<size_t>(kBlockHeaderSize + kBlockBodySize), 0);
    // The default header has next 0, which ends the block chain; a caller that links further
    // blocks has to set it.
    EncodeBlockHeader(BlockHeader(), image.data());
    return image;
}

}  // namespace ArchiveFormat
