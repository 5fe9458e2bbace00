// File and buffer digests read in 32 KiB blocks from one fixed buffer.
#include "framework/assets/AssetHashing.h"

#include <cstring>
#include <vector>

uint32_t HashFile(MD5& context, Hash16& hash, const std::string& path, CKest::IFileAL& fileSystem)
{
    ScopedFile file(fileSystem.OpenRead(path));
    if (file.IsEmpty()) {
        return 0;
    }
    std::vector<uint8_t> buffer(kHashBlock);
    uint32_t total = 0;
    int32_t count;
    while ((count = file.Read(buffer.data(), kHashBlock)) > 0) {
        context.Update(buffer.data(), size_t(count));
        total += uint32_t(count);
    }
    file.Close();
    context.Final();
    std::memcpy(hash.bytes, context.Digest(), sizeof(hash.bytes));
    return total;
}

uint32_t HashBuffer(MD5& context, Hash16& hash, const void* bytes, uint32_t count)
{
    context.Update(bytes, count);
    context.Final();
    std::memcpy(hash.bytes, context.Digest(), sizeof(hash.bytes));
    return count;
}

Hash16 HashNamedBuffer(const std::string& digestName, const void* bytes, uint32_t count)
{
    MD5 context;
    // The name goes in before the contents, because the digest depends on byte order.
    context.Update(digestName.data(), digestName.size());
    Hash16 hash;
    HashBuffer(context, hash, bytes, count);
    return hash;
}
