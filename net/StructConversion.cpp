// Conversion of struct instances between descriptor layouts: byte copies for equal kinds,
// recursion for differing element structs, text round trips for differing scalar kinds.
#include "net/StructConversion.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace {

// Where a field's elements lie, when all of them fit inside the struct's size.
bool FieldExtent(const FieldDescriptor& field, int32_t structSize, int32_t& elementSize)
{
    elementSize = field.ElementSize();
    // An element size of 0 means an unknown kind or a struct without a layout, so later code can
    // rely on the element pointer of a struct field.
    if (field.offset < 0 || field.count < 0 || elementSize <= 0)
        return false;
    // Computed in 64 bits: 600000000 elements of 8 bytes would overflow 32 bits and could pass the
    // check.
    const int64_t end = int64_t(field.offset) + int64_t(field.count) * elementSize;
    return end <= structSize;
}

const FieldDescriptor* FindField(const StructDescriptor& type, const std::string& fieldId)
{
    for (const FieldDescriptor& field : type.fields)
        if (field.fieldId == fieldId)
            return &field;
    return nullptr;
}

void ConvertElement(const FieldDescriptor& from, const uint8_t* source, int32_t sourceSize,
                    const FieldDescriptor& to, uint8_t* destination, int32_t destinationSize)
{
    if (from.kind == to.kind) {
        // Structs with the same id and size are copied whole; otherwise their fields are matched
        // one by one.
        if (from.kind == FieldKindStruct
            && (sourceSize != destinationSize
                || from.element->structId != to.element->structId))
            ConvertStruct(source, *from.element, destination, *to.element);
        else
            std::memcpy(destination, source, size_t(sourceSize));
        return;
    }
    // A struct and a scalar have no common form, so the destination keeps its prepared value.
    if (from.kind == FieldKindStruct || to.kind == FieldKindStruct)
        return;
    // The value passes through text, so the target kind decides what survives: 300 from S32 to U8
    // becomes "300" and is stored as 44.
    to.FromText(from.ToText(source), destination);
}

} // namespace

void ConvertStruct(const uint8_t* source, const StructDescriptor& sourceType,
                   uint8_t* destination, const StructDescriptor& destinationType)
{
    std::map<int32_t, int32_t> countLimits;

    for (const FieldDescriptor& from : sourceType.fields) {
        const FieldDescriptor* to = FindField(destinationType, from.fieldId);
        if (!to)
            continue;
        // When the array lengths differ, the copied count could exceed the destination array, so
        // its limit is noted for the second pass.
        if (from.count != to->count && to->countFieldIndex >= 0)
            countLimits[to->countFieldIndex] = to->count;

        int32_t sourceSize = 0;
        int32_t destinationSize = 0;
        if (!FieldExtent(from, sourceType.size, sourceSize)
            || !FieldExtent(*to, destinationType.size, destinationSize))
            continue;
        // Only elements present on both sides are converted; further destination elements stay as
        // the caller prepared them.
        for (int32_t v = 0; v < from.count && v < to->count; ++v)
            ConvertElement(from, source + from.offset + v * sourceSize, sourceSize, *to,
                           destination + to->offset + v * destinationSize, destinationSize);
    }

    // Runs after all fields are converted, because a count field may come before or after its
    // array and would overwrite an earlier correction.
    for (const auto& [index, limit] : countLimits) {
        if (index >= int32_t(destinationType.fields.size()))
            continue;
        const FieldDescriptor& countField = destinationType.fields[size_t(index)];
        int32_t elementSize = 0;
        if (!FieldExtent(countField, destinationType.size, elementSize) || countField.count < 1)
            continue;
        uint8_t* element = destination + countField.offset;
        std::wistringstream in(countField.ToText(element));
        uint32_t used = 0;
        in >> used;
        // With 8 elements in use and room for 5 in the destination, the count becomes 5; a count
        // of 3 stays.
        if (used > uint32_t(limit))
            used = uint32_t(limit);
        std::wostringstream out;
        out << used;
        countField.FromText(out.str(), element);
    }
}
