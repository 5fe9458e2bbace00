// The decompressor's body.
#include "framework/assets/ResumeFileDecompressor.h"

#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/LzmaDownload.h"
#include "framework/assets/ResumeFileDataReader.h"

namespace CKest {

namespace {

// Decodes a queued download into a temporary file on its own thread and moves it over the final
// path only when the digest fits. Run drives Decode, stops the queue and posts the result. A false
// result alone does not condemn the received bytes; decodeFailed tells a bad stream from a stop, a
// cancel or a disk failure.
constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveRetryMs = 250;

// The decode's temporary file; notes a write that fell short or a failed flush, since such a
// failure (a full disk) says nothing about the stream. Owns the file it wraps.
class WatchedFile : public IFile {
public:
    WatchedFile(IFile* inner, std::atomic<bool>& failed) : m_inner(inner), m_failed(failed) {}

    int32_t Read(void* buffer, int32_t length) override { return m_inner.Get()->Read(buffer, length); }
    int32_t Write(const void* buffer, int32_t length) override
    {
        const int32_t written = m_inner.Get()->Write(buffer, length);
        if (written != length) {
            m_failed = true;
        }
        return written;
    }
    // The destructor is private, so Close is the way to end this object; m_inner goes with it.
    void Close() override { delete this; }
    bool Eof() override { return m_inner.Get()->Eof(); }
    int32_t Tell() override { return m_inner.Get()->Tell(); }
    int32_t Seek(int32_t offset, int32_t origin) override { return m_inner.Get()->Seek(offset, origin); }
    int32_t Size() override { return m_inner.Get()->Size(); }
    bool Flush() override
    {
        const bool flushed = m_inner.Get()->Flush();
        if (!flushed) {
            m_failed = true;
        }
        return flushed;
    }
    DateTime GetModificationTime() override { return m_inner.Get()->GetModificationTime(); }

private:
    ~WatchedFile() override = default;

    ScopedFile m_inner;
    // Refers to a flag of Decode's frame, which must outlive this file. It is atomic because a
    // large output is written by another thread.
    std::atomic<bool>& m_failed;
};

}  // namespace

// The owner is dereferenced here for the base directory, so it must not be null.
ResumeFileDecompressor::ResumeFileDecompressor(ThreadMessageQueue<bool>* results, ArchiveAssetManager* owner,
                                               const std::string& partialPath, const std::string& fileName,
                                               ResumeFileDataReader* queue, int32_t length,
                                               const Hash16& expected, std::atomic<bool>* failedFlag)
    : Thread<bool>(results), resumePath(partialPath), finalPath(owner->GetBaseDirectory() + "/" + fileName),
      reader(queue), total(length), manager(owner), name(fileName), expectedHash(expected),
      decodeFailed(failedFlag)
{
}

ResumeFileDecompressor::~ResumeFileDecompressor() = default;

bool ResumeFileDecompressor::Decode()
{
    std::string temporaryPath = resumePath;
    IFile* opened = manager->OpenUniqueTemporaryFile(temporaryPath, DirectFileSystem());
    // Leaves decodeFailed as it was, since no byte of the stream has been judged yet.
    if (opened == nullptr) {
        return false;
    }
    std::atomic<bool> writeFailed{false};
    ScopedFile temporary(new WatchedFile(opened, writeFailed));
    Hash16 digest;
    digest.Clear();
    const bool decoded = !DecodeLzmaStream(*reader, total, digest, temporary.Get(), name, manager->progressCallback).IsFailure() &&
                         temporary.Get()->Flush();
    // Closed before the move or delete below, which Windows can refuse while a handle is open.
    temporary.Close();
    // An all-zero expected hash turns the digest comparison off. Otherwise a complete decode with
    // the wrong digest sets decodeFailed, unless a write failed.
    if (!decoded || (!expectedHash.IsZero() && digest != expectedHash)) {
        // A stream cut by a stop or a cancel, or a decode whose output could not be written, is
        // not a bad stream: its prefix stays for the next run.
        *decodeFailed = !writeFailed && (decoded || (!reader->IsStopped() && ShouldContinue(manager->progressCallback)));
        DirectFileSystem().Delete(temporaryPath);
        return false;
    }
    // Another program may hold the final file for a moment, so the move is retried: 20 attempts
    // with 250 ms after each failure, about 5 seconds. Running out leaves decodeFailed alone, as
    // the stream itself was good.
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        if (DirectFileSystem().MoveReplacing(temporaryPath, finalPath)) {
            return true;
        }
        Sleep(kMoveRetryMs);
    }
    DirectFileSystem().Delete(temporaryPath);
    return false;
}

void ResumeFileDecompressor::Run()
{
    const bool result = Decode();
    // Must follow Decode, which reads IsStopped to recognise a stop from outside. It releases a
    // receiver still waiting for room, since nobody drains the queue any more.
    reader->Stop();
    Post(result);
}

}  // namespace CKest
