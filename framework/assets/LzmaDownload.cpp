// The decode loop: 32 KiB of compressed input and 128 KiB of output per turn, a cancel check
// per turn, and end rules that refuse cut, overlong and trailing streams. Output is written and
// hashed by a DecodedOutput, on a thread of its own for large files.
#include "framework/assets/LzmaDownload.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/DecodedOutput.h"
#include "framework/assets/InternetDataReader.h"
#include "framework/assets/MD5.h"

extern "C" {
#include "LzmaDec.h"
}

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Turns an LZMA stream into a destination file and an MD5 digest. DownloadLzma opens the remote
// reader and hands it, with the body length, to DecodeLzmaStream, which can equally be given
// another DataReader. The header is checked first, then one loop refills the input block when it
// is used up, decodes a piece and passes it to the sink, which shares the MD5 context. That
// context is finalised only after the sink has finished, and a failure on the way returns
// ErrDownload with hash untouched.
const ErrorCode OkDownload("No Error", false);
const ErrorCode ErrDownload("Error", true);

void* LzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}

void LzmaFree(void*, void* address)
{
    std::free(address);
}

namespace {

// The header is 13 bytes: five of decoder properties, then the unpacked size in eight.
constexpr int32_t kHeaderSize = LZMA_PROPS_SIZE + 8;
constexpr int32_t kInputBlock = 0x8000;
constexpr size_t kOutputBlock = 0x20000;
constexpr uint32_t kDictionaryLimit = 0x1000000;
// Output positions are signed 32-bit file positions.
constexpr uint64_t kMaxUnpackedSize = INT32_MAX;

// The decoder wants function pointers that take an allocator argument; the captureless lambdas
// convert to them, and the argument goes unused.
ISzAlloc g_lzmaAllocator = {
    [](void* p, size_t size) { return LzmaAlloc(p, size); },
    [](void* p, void* address) { LzmaFree(p, address); },
};

// Frees the decoder state on every way out once it was allocated.
class DecoderState {
public:
    // Construct only clears the pointers, so the state may be destroyed even if Allocate is never
    // reached.
    DecoderState() { LzmaDec_Construct(&m_state); }
    ~DecoderState()
    {
        if (m_allocated) {
            LzmaDec_Free(&m_state, &g_lzmaAllocator);
        }
    }
    // A copy would share the decoder's buffers and free them twice.
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;

    bool Allocate(const uint8_t* properties)
    {
        m_allocated = LzmaDec_Allocate(&m_state, properties, LZMA_PROPS_SIZE, &g_lzmaAllocator) == SZ_OK;
        return m_allocated;
    }
    CLzmaDec* Get() { return &m_state; }

private:
    CLzmaDec m_state;
    bool m_allocated = false;
};

// Reads exactly length bytes unless the source ends or fails first; answers the count.
int32_t ReadFully(CKest::DataReader& reader, uint8_t* buffer, int32_t length)
{
    int32_t done = 0;
    while (done < length) {
        int32_t count = 0;
        // A successful read of zero bytes also ends the loop, or a dry source would spin here
        // forever.
        if (!reader.Read(buffer + done, length - done, count) || count <= 0) {
            break;
        }
        done += count;
    }
    return done;
}

void Report(CKest::AssetManagerProgressCallback* callback, bool remote, uint64_t bytes)
{
    if (callback == nullptr) {
        return;
    }
    // Bytes from a local source count as processed but not as downloaded.
    if (remote) {
        callback->AddDownloaded(bytes);
    }
    callback->AddProcessed(bytes);
}

}  // namespace

ErrorCode DecodeLzmaStream(CKest::DataReader& reader, int32_t total, Hash16& hash,
                           CKest::IFile* destination, const std::string& name,
                           CKest::AssetManagerProgressCallback* callback)
{
    const bool remote = reader.IsRemote();
    uint8_t header[kHeaderSize];
    if (total < kHeaderSize || ReadFully(reader, header, kHeaderSize) != kHeaderSize) {
        return ErrDownload;
    }
    Report(callback, remote, kHeaderSize);

    const uint32_t dictionary = uint32_t(header[1]) | (uint32_t(header[2]) << 8) |
                                (uint32_t(header[3]) << 16) | (uint32_t(header[4]) << 24);
    DecoderState decoder;
    if (dictionary >= kDictionaryLimit || !decoder.Allocate(header)) {
        return ErrDownload;
    }
    uint64_t unpackedSize = 0;
    bool sizeGiven = false;
    for (int i = 0; i < 8; ++i) {
        unpackedSize |= uint64_t(header[LZMA_PROPS_SIZE + i]) << (8 * i);
        sizeGiven = sizeGiven || header[LZMA_PROPS_SIZE + i] != 0xFF;
    }
    if (sizeGiven && unpackedSize > kMaxUnpackedSize) {
        return ErrDownload;
    }
    LzmaDec_Init(decoder.Get());

    MD5 context;
    context.Update(name.data(), name.size());
    CKest::DecodedOutput sink(destination, context);

    std::vector<uint8_t> input(kInputBlock);
    std::vector<uint8_t> output(kOutputBlock);
    int32_t consumed = kHeaderSize;
    uint64_t produced = 0;
    size_t inputPos = 0;
    size_t inputEnd = 0;
    bool inputFinished = false;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;

    while (true) {
        if (!CKest::ShouldContinue(callback)) {
            return ErrDownload;
        }
        if (inputPos == inputEnd && !inputFinished) {
            if (consumed >= total) {
                inputFinished = true;
            } else {
                const int32_t want = total - consumed < kInputBlock ? total - consumed : kInputBlock;
                int32_t count = 0;
                if (!reader.Read(input.data(), want, count)) {
                    return ErrDownload;
                }
                consumed += count;
                inputPos = 0;
                inputEnd = size_t(count);
                Report(callback, remote, uint64_t(count));
            }
        }
        size_t room = kOutputBlock;
        if (sizeGiven && unpackedSize - produced < room) {
            room = size_t(unpackedSize - produced);
        }
        size_t taken = inputEnd - inputPos;
        size_t given = room;
        if (LzmaDec_DecodeToBuf(decoder.Get(), output.data(), &given, input.data() + inputPos, &taken,
                                LZMA_FINISH_ANY, &status) != SZ_OK) {
            return ErrDownload;
        }
        inputPos += taken;
        produced += given;
        if (given > 0) {
            if (produced > kMaxUnpackedSize || !sink.Add(output.data(), given)) {
                return ErrDownload;
            }
            continue;
        }
        if (inputPos == inputEnd && inputFinished) {
            // With a size, the decoder must also stand at a symbol boundary with its range coder
            // drained: a size cut inside the last match would otherwise pass.
            const bool complete =
                sizeGiven ? produced == unpackedSize && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK
                          : status == LZMA_STATUS_FINISHED_WITH_MARK;
            if (!complete || !sink.Finish()) {
                return ErrDownload;
            }
            context.Final();
            std::memcpy(hash.bytes, context.Digest(), sizeof(hash.bytes));
            if (remote && callback != nullptr) {
                callback->End();
            }
            return OkDownload;
        }
        if (taken == 0) {
            return ErrDownload;
        }
    }
}

ErrorCode DownloadLzma(const std::string& name, Hash16& hash, CKest::IFile* destination, bool system,
                       CKest::AssetManagerProgressCallback* callback)
{
    std::unique_ptr<CKest::DataReader> reader(CKest::CreateInternetDataReader());
    int32_t size = 0;
    if (!reader->Open(name, size, system, 0)) {
        return ErrDownload;
    }
    return DecodeLzmaStream(*reader, size, hash, destination, name, callback);
}
