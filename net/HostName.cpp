// Host name shape checks.
#include "net/HostName.h"

namespace {

// Walks the name once, counting characters per label, and refuses names or labels that are too
// long.
constexpr size_t kMaxHostNameLength = 253;
constexpr size_t kMaxLabelLength = 63;

}  // namespace

bool IsLookupableHostName(const std::string& host)
{
    if (host.empty() || host.size() > kMaxHostNameLength) {
        return false;
    }
    size_t label = 0;
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '.') {
            if (label == 0 && i + 1 != host.size()) {
                return false;
            }
            // The dot is not counted: "ab.cde" counts 2, then 3.
            label = 0;
        } else if (++label > kMaxLabelLength) {
            return false;
        }
    }
    return true;
}
