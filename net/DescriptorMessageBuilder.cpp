// Numbering of the described structs and emission of the descriptor messages.
#include "net/DescriptorMessageBuilder.h"

#include "net/TypeDescriptorMessages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Flattens a protocol's message types and their nested structs into one list, then emits a head
// message and, for each listed struct, a struct message followed by its field messages. Two passes
// are needed: the head carries the totals and fields name nested structs by index, so numbering
// must be complete before anything is written. An index is always the struct's position in the
// list.
struct WorkItem
{
    int32_t type;
    const StructDescriptor* descriptor;
};

// Copies at most capacity - 1 characters; the rest of the array stays zero.
void CopyText(char* out, size_t capacity, const std::string& text)
{
    std::memcpy(out, text.data(), std::min(text.size(), capacity - 1));
}

} // namespace

std::vector<std::shared_ptr<CKest::Message>> BuildDescriptorMessages(
    const ProtocolDescriptor& protocol)
{
    std::vector<WorkItem> work;
    for (const auto& [type, descriptor] : protocol.messageTypes)
        work.push_back({type, descriptor.get()});
    std::map<const StructDescriptor*, uint32_t> indexOf;
    uint32_t nextIndex = uint32_t(work.size());
    uint32_t messageCount = 1;

    // Walked by index because the loop appends to the vector, which may reallocate; nested structs
    // are thus visited in turn.
    for (size_t i = 0; i < work.size(); ++i) {
        const StructDescriptor* descriptor = work[i].descriptor;
        messageCount += 1 + uint32_t(descriptor->fields.size());
        for (const FieldDescriptor& field : descriptor->fields) {
            // A struct is numbered only when first met, which also ends cycles. With five message
            // types (0 to 4), the first nested struct gets 5, and a second field using it reuses
            // 5.
            if (field.element && indexOf.emplace(field.element.get(), nextIndex).second) {
                ++nextIndex;
                work.push_back({-1, field.element.get()});
            }
        }
    }

    std::vector<std::shared_ptr<CKest::Message>> messages;
    ProtocolDescriptorMessage head;
    head.versionId = protocol.versionId;
    head.messageTypeCount = uint32_t(protocol.messageTypes.size());
    head.structCount = nextIndex;
    head.messageCount = messageCount;
    messages.push_back(head.Clone());

    for (const WorkItem& item : work) {
        StructDescriptorMessage s;
        s.messageType = item.type;
        s.structId = item.descriptor->structId;
        CopyText(s.name, sizeof s.name, item.descriptor->name);
        s.size = uint32_t(item.descriptor->size);
        s.fieldCount = uint32_t(item.descriptor->fields.size());
        messages.push_back(s.Clone());

        for (const FieldDescriptor& field : item.descriptor->fields) {
            FieldDescriptorMessage f;
            f.kind = field.kind;
            CopyText(f.fieldId, sizeof f.fieldId, field.fieldId);
            f.offset = uint32_t(field.offset);
            f.count = uint32_t(field.count);
            f.countFieldIndex = field.countFieldIndex;
            // 0 cannot be mistaken for a nested struct, since those are numbered from the count of
            // message types.
            f.elementIndex = field.element ? indexOf[field.element.get()] : 0;
            messages.push_back(f.Clone());
        }
    }
    return messages;
}
