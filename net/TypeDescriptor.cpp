// Per-kind element operations of field descriptors and the comparisons of 128-bit ids.
#include "net/TypeDescriptor.h"

#include <cstring>
#include <sstream>

// Gives each field kind its element size and a way to and from text, so that values can move
// between fields of different kinds. ToText and FromText are counterparts: one writes the form the
// other reads, and both reach the raw bytes through memcpy. Ids compare word by word, and the
// builders at the end assemble descriptors from finished parts.
bool u128::operator==(const u128& other) const
{
    for (int i = 0; i < 4; ++i)
        if (words[i] != other.words[i])
            return false;
    return true;
}

bool u128::operator<(const u128& other) const
{
    // The first differing word decides: {1, 9, 0, 0} comes before {2, 0, 0, 0}.
    for (int i = 0; i < 4; ++i)
        if (words[i] != other.words[i])
            return words[i] < other.words[i];
    return false;
}

int32_t FieldDescriptor::ElementSize() const
{
    switch (kind) {
    case FieldKindBool:
    case FieldKindChar:
    case FieldKindS8:
    case FieldKindU8:
        return 1;
    case FieldKindWideChar:
    case FieldKindS16:
    case FieldKindU16:
        return 2;
    case FieldKindS32:
    case FieldKindU32:
        return 4;
    case FieldKindS64:
    case FieldKindU64:
        return 8;
    case FieldKindStruct:
        // A missing layout counts as size 0, which makes ConvertStruct skip the field.
        return element ? element->size : 0;
    default:
        return 0;
    }
}

namespace {

// Copies the bytes out, since an element may lie at an offset that does not suit T's alignment.
template <typename T>
T Load(const uint8_t* element)
{
    T value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

template <typename T>
void Store(uint8_t* element, T value)
{
    std::memcpy(element, &value, sizeof value);
}

// Callers widen 8-bit values first, because a stream would print them as characters instead of
// numbers.
template <typename T>
std::wstring Decimal(T value)
{
    std::wostringstream stream;
    stream << value;
    return stream.str();
}

template <typename T>
T Read(const std::wstring& text)
{
    std::wistringstream stream(text);
    // Text without a number, such as a letter from a character field, gives 0.
    T value{};
    stream >> value;
    return value;
}

} // namespace

std::wstring FieldDescriptor::ToText(const uint8_t* element) const
{
    switch (kind) {
    case FieldKindBool:
        return element[0] != 0 ? L"1" : L"0";
    case FieldKindChar:
        // The byte is sign-extended to 16 bits: 0xE9 becomes 0xFFE9. FromText masks with 0xFF and
        // so gets 0xE9 back.
        return std::wstring(1, static_cast<wchar_t>(static_cast<uint16_t>(
                                   static_cast<int16_t>(static_cast<int8_t>(element[0])))));
    case FieldKindWideChar:
        return std::wstring(1, static_cast<wchar_t>(Load<uint16_t>(element)));
    case FieldKindS8:
        return Decimal(static_cast<int32_t>(Load<int8_t>(element)));
    case FieldKindU8:
        return Decimal(static_cast<uint32_t>(element[0]));
    case FieldKindS16:
        return Decimal(Load<int16_t>(element));
    case FieldKindU16:
        return Decimal(Load<uint16_t>(element));
    case FieldKindS32:
        return Decimal(Load<int32_t>(element));
    case FieldKindU32:
        return Decimal(Load<uint32_t>(element));
    case FieldKindS64:
        return Decimal(Load<int64_t>(element));
    case FieldKindU64:
        return Decimal(Load<uint64_t>(element));
    default:
        return std::wstring();
    }
}

void FieldDescriptor::FromText(const std::wstring& text, uint8_t* element) const
{
    switch (kind) {
    case FieldKindBool:
        Store<uint8_t>(element, Read<bool>(text) ? 1 : 0);
        break;
    case FieldKindChar:
        // Only the first character is kept; empty text stores 0.
        Store<uint8_t>(element, text.empty() ? 0 : static_cast<uint8_t>(text[0] & 0xFF));
        break;
    case FieldKindWideChar:
        Store<uint16_t>(element, text.empty() ? 0 : static_cast<uint16_t>(text[0]));
        break;
    case FieldKindS8:
    case FieldKindU8:
        // Read as a 32-bit number, since a stream would take an 8-bit type as a character. The low
        // byte serves both kinds: -1 is stored as 0xFF.
        Store<uint8_t>(element, static_cast<uint8_t>(Read<int32_t>(text) & 0xFF));
        break;
    case FieldKindS16:
        Store(element, Read<int16_t>(text));
        break;
    case FieldKindU16:
        Store(element, Read<uint16_t>(text));
        break;
    case FieldKindS32:
        Store(element, Read<int32_t>(text));
        break;
    case FieldKindU32:
        Store(element, Read<uint32_t>(text));
        break;
    case FieldKindS64:
        Store(element, Read<int64_t>(text));
        break;
    case FieldKindU64:
        Store(element, Read<uint64_t>(text));
        break;
    default:
        // Structs and unknown kinds leave the element's bytes untouched.
        break;
    }
}

FieldDescriptor MakeField(int32_t kind, const char* fieldId, int32_t offset, int32_t count,
                          StructDescriptorPtr element)
{
    // With -1 as the count-field index, ConvertStruct never adjusts a count on this field's
    // behalf.
    return FieldDescriptor{kind, fieldId, offset, count, -1, std::move(element)};
}

StructDescriptorPtr MakeStruct(const u128& structId, const char* name, int32_t size,
                               std::vector<FieldDescriptor> fields)
{
    // The result is const and shared, so many fields can point to one layout. An inner struct must
    // be built before the field that refers to it.
    return std::make_shared<const StructDescriptor>(
        StructDescriptor{structId, name, size, std::move(fields)});
}
