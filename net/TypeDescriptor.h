// The type-descriptor model: 128-bit ids, field kinds, field, struct and protocol
// descriptors. Descriptors are immutable once built and shared through shared pointers,
// so any thread may read them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)
// A 128-bit id as four 32-bit words, word 0 first; on the wire the words follow each
// other little-endian.
struct u128
{
    uint32_t words[4];

    bool operator==(const u128& other) const;
    bool operator!=(const u128& other) const { return !(*this == other); }
    // Lexicographic over the words from word 0, each compared unsigned.
    bool operator<(const u128& other) const;
};
#pragma pack(pop)

static_assert(sizeof(u128) == 16, "u128 is sixteen bytes");

enum FieldKind : int32_t
{
    FieldKindBool = 0,
    FieldKindChar = 1,
    FieldKindWideChar = 2,
    FieldKindS8 = 3,
    FieldKindU8 = 4,
    FieldKindS16 = 5,
    FieldKindU16 = 6,
    FieldKindS32 = 7,
    FieldKindU32 = 8,
    FieldKindS64 = 9,
    FieldKindU64 = 10,
    FieldKindStruct = 4096
};

struct StructDescriptor;

struct FieldDescriptor
{
    int32_t kind;
    // Twelve lower-case hexadecimal digits; fields of two versions match by this id.
    std::string fieldId;
    // Offset of the first element from the start of the enclosing struct.
    int32_t offset;
    int32_t count;
    // Index of the field that holds the number of elements in use, or -1.
    int32_t countFieldIndex;
    // The element's layout for kind Struct, null otherwise.
    std::shared_ptr<const StructDescriptor> element;

    // Bytes of one element: by kind, the element descriptor's size for Struct, 0 for an
    // unknown kind.
    int32_t ElementSize() const;
    // One element as text: decimal for numbers, one character for the character kinds,
    // empty for structs and unknown kinds.
    std::wstring ToText(const uint8_t* element) const;
    // Stores one element read from text (decimal, leading white space skipped).
    void FromText(const std::wstring& text, uint8_t* element) const;
};

struct StructDescriptor
{
    u128 structId;
    std::string name;
    int32_t size;
    std::vector<FieldDescriptor> fields;
};

using StructDescriptorPtr = std::shared_ptr<const StructDescriptor>;

struct ProtocolDescriptor
{
    u128 versionId;
    // Message type to the layout of its messages, in ascending type order.
    std::map<int32_t, StructDescriptorPtr> messageTypes;
};

// A field of a static descriptor: kind, id, offset, count, element (count-field index -1).
FieldDescriptor MakeField(int32_t kind, const char* fieldId, int32_t offset, int32_t count,
                          StructDescriptorPtr element = nullptr);
StructDescriptorPtr MakeStruct(const u128& structId, const char* name, int32_t size,
                               std::vector<FieldDescriptor> fields);
