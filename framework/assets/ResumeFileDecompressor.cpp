// The decompressor's body.
#include "framework/assets/ResumeFileDecompressor.h"

#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/LzmaDownload.h"
#include "framework/assets/ResumeFileDataReader.h"

namespace CKest {

namespace {

// Decodes a resumable download on its own thread and puts the result in place. Run calls Decode,
// which reads the queue into a temporary file, checks the digest and moves the file over the final
// path, so the final file is never seen half written. The posted result tells success, while
// decodeFailed separately marks data that is bad rather than interrupted.
constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveRetryMs = 250;

}  // namespace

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
    // Works on a copy, so resumePath keeps naming the partial file.
    std::string temporaryPath = resumePath;
    ScopedFile temporary(manager->OpenUniqueTemporaryFile(temporaryPath, DirectFileSystem()));
    if (temporary.IsEmpty()) {
        return false;
    }
    Hash16 digest;
    digest.Clear();
    // The flush counts as part of decoding, so output that cannot be written out is not moved into
    // place.
    const bool decoded = !DecodeLzmaStream(*reader, total, digest, temporary.Get(), name).IsFailure() &&
                         temporary.Get()->Flush();
    // Closed before the delete or move below, which an open handle could block on Windows.
    temporary.Close();
    // An expected hash that is zero is not compared.
    if (!decoded || (!expectedHash.IsZero() && digest != expectedHash)) {
        // A stream cut by a stop or a cancel is not a bad stream: its prefix stays for the next run.
        *decodeFailed = decoded || (!reader->IsStopped() && ShouldContinue(GetAssetProgressCallback()));
        DirectFileSystem().Delete(temporaryPath);
        return false;
    }
    // Another process may hold the target for a moment; 20 tries with 250 ms after each allow
    // about five seconds. Running out of tries does not set decodeFailed, since the data itself
    // was good.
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
    // Stopping the queue before posting releases a receiver waiting for room, which no further
    // read would wake.
    reader->Stop();
    Post(result);
}

}  // namespace CKest
