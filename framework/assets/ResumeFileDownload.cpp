// The resumable download. A resumed request must continue exactly at the partial's length
// (or restart at 0 with a whole body); a partial that cannot be right (longer than the file, or
// whose stream or digest is bad) is thrown away and, once, fetched again from the start; a
// cancel, an early end or a failed read keep the clean prefix for the next run.
#include "framework/assets/ResumeFileDownload.h"

#include "framework/assets/ArchiveAssetManager.h"
#include "framework/assets/DirectFileSystem.h"
#include "framework/assets/InternetDataReader.h"
#include "framework/assets/ResumeFileDataReader.h"
#include "framework/assets/ResumeFileDecompressor.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"

#include <cstring>

using namespace CKest;

namespace {

// Bounds one network read: a body of 70000 bytes is asked for as 32768, 32768 and 4464 when each
// read is filled.
constexpr int32_t kReceiveBlock = 0x8000;
constexpr int32_t kFeedBlock = 0x100000;
const char kCategory[] = "ResumeFileDownload";

}  // namespace

ResumeFileDownload::ResumeFileDownload(ArchiveAssetManager* owner, LogFile* logFile, const std::string& fileName,
                                       bool fromSystem)
    : name(fileName), resumePath(fromSystem ? fileName + ".resume" : "cache/" + fileName + ".resume"),
      infoPath(resumePath + ".info"), system(fromSystem), manager(owner), log(logFile)
{
    expectedHash.Clear();
}

ResumeFileDownload::~ResumeFileDownload()
{
    if (decompressor != nullptr) {
        StopDecompressor();
    }
}

// A null log or an empty text is skipped, so callers need not check either.
void ResumeFileDownload::Log(const std::string& text)
{
    if (log != nullptr && !text.empty()) {
        log->Log(LogFile::kLevelWarning, kCategory, text);
    }
}

// Only a full 16-byte read counts; a missing or shorter file gives false and leaves hash as the
// caller had it.
bool ResumeFileDownload::ReadInfo(Hash16& hash)
{
    ScopedFile file(DirectFileSystem().OpenRead(infoPath));
    Hash16 stored;
    if (file.IsEmpty() || file.Read(stored.bytes, sizeof(stored.bytes)) != int32_t(sizeof(stored.bytes))) {
        return false;
    }
    hash = stored;
    return true;
}

void ResumeFileDownload::SetExpectedHash(const Hash16& hash)
{
    expectedHash = hash;
}

void ResumeFileDownload::StartDecompressor(int32_t total)
{
    decodeFailed = false;
    decompressorRefused = false;
    decompressor = new ResumeFileDecompressor(&results, manager, resumePath, name, queue.get(), total,
                                              expectedHash, &decodeFailed);
    if (!g_threadManager.StartThread(decompressor)) {
        delete decompressor;
        decompressor = nullptr;
        decompressorRefused = true;
        // Nobody reads the queue: a receiver waiting for room must not wait for ever.
        queue->Stop();
    }
}

bool ResumeFileDownload::WaitDecompressor()
{
    if (decompressor == nullptr) {
        const bool result = !decompressorRefused;
        decompressorRefused = false;
        return result;
    }
    bool result = false;
    while (results.Pop(INFINITE, result) != kQueueItem) {
    }
    if (g_threadManager.WaitThread(decompressor, 5000)) {
        delete decompressor;
    }
    decompressor = nullptr;
    queue->Close();
    if (result && ShouldContinue(manager->progressCallback)) {
        DirectFileSystem().Delete(resumePath);
        DirectFileSystem().Delete(infoPath);
    }
    return result;
}

// The order matters: WaitDecompressor waits without limit for a result, and a decoder still
// expecting chunks would not post one until its queue is stopped. The queue must exist. With no
// decompressor running the wait returns at once.
void ResumeFileDownload::StopDecompressor()
{
    queue->Stop();
    WaitDecompressor();
}

// Always returns false, so a caller can log, clean up and return in one statement. It may be
// called before a decompressor was started, but internetReader and queue must already be set.
bool ResumeFileDownload::Fail(const std::string& message)
{
    Log(message);
    StopDecompressor();
    internetReader->Close();
    return false;
}

void ResumeFileDownload::Discard()
{
    DirectFileSystem().Delete(resumePath);
    DirectFileSystem().Delete(infoPath);
}

// Replays the partial through the queue in blocks of at most 1 MiB, so the new decoder sees the
// stream from its first byte. With have = 2500000 the blocks are 1048576, 1048576 and 402848
// bytes.
bool ResumeFileDownload::FeedPartial(int32_t have)
{
    ScopedFile partial(DirectFileSystem().OpenRead(resumePath));
    if (partial.IsEmpty()) {
        return false;
    }
    for (int32_t fed = 0; fed < have;) {
        const int32_t length = have - fed < kFeedBlock ? have - fed : kFeedBlock;
        // This also gives up when the decoder has ended and stopped the queue, so false does not
        // prove a read error; Attempt looks at decodeFailed to tell the two apart.
        if (!queue->WaitForRoom(length)) {
            return false;
        }
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(length)]);
        if (partial.Read(bytes.get(), length) != length) {
            return false;
        }
        // The queue owns the block from here on; on the earlier returns unique_ptr still frees it.
        queue->Push(bytes.release(), length);
        fed += length;
    }
    return true;
}

bool ResumeFileDownload::Receive(ScopedFile& partial, int32_t have, int32_t length, int32_t& remaining)
{
    AssetManagerProgressCallback* callback = manager->progressCallback;
    int32_t written = have;
    remaining = length;
    while (remaining > 0) {
        const int32_t want = remaining < kReceiveBlock ? remaining : kReceiveBlock;
        if (!ShouldContinue(callback) || !queue->WaitForRoom(want)) {
            break;
        }
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(want)]);
        int32_t count = 0;
        if (!internetReader->Read(bytes.get(), want, count)) {
            partial.Close();
            return Fail(FormatString("Failed to read internet file - [%s] [%d]", name.c_str(), int(GetLastError())));
        }
        if (count <= 0) {
            break;
        }
        if (partial.Get()->Write(bytes.get(), count) != count) {
            DirectFileSystem().SetLength(partial.Get(), written);
            partial.Close();
            return Fail("Failed to write local file for download - [" + resumePath + "]");
        }
        written += count;
        queue->Push(bytes.release(), count);
        remaining -= count;
        if (callback != nullptr) {
            callback->AddDownloaded(uint64_t(count));
        }
    }
    partial.Close();
    return true;
}

ResumeFileDownload::Outcome ResumeFileDownload::Attempt(bool fromStart)
{
    AssetManagerProgressCallback* callback = manager->progressCallback;
    internetReader.reset(new InternetDataReader);
    queue.reset(new ResumeFileDataReader(callback));
    const std::string openFailure = "Failed to open internet file for download - [" + name + "] [";

    int32_t have = 0;
    if (!fromStart) {
        ScopedFile existing(DirectFileSystem().OpenRead(resumePath));
        have = existing.IsEmpty() ? 0 : existing.Get()->Size();
    }
    int32_t whole = 0;
    if (have > 0) {
        if (!internetReader->Open(name, whole, system, 0)) {
            Fail(openFailure + std::to_string(GetLastError()) + "]");
            return Outcome::Failed;
        }
        internetReader->Close();
        if (have > whole) {
            Log("Partial download longer than the file - [" + name + "]");
            return Outcome::Restart;
        }
        StartDecompressor(whole);
        if (!FeedPartial(have)) {
            StopDecompressor();
            if (decodeFailed) {
                return Outcome::Restart;
            }
            Log("Failed to read local file for download - [" + resumePath + "]");
            return Outcome::Failed;
        }
        if (have == whole) {
            if (callback != nullptr) {
                callback->AddSkipped(uint64_t(whole));
            }
            if (WaitDecompressor()) {
                if (callback != nullptr) {
                    callback->End();
                }
                return Outcome::Done;
            }
            Log("Failed to decompress download - [" + name + "]");
            return decodeFailed ? Outcome::Restart : Outcome::Failed;
        }
    }

    int32_t length = 0;
    if (!internetReader->Open(name, length, system, have)) {
        Fail(openFailure + std::to_string(GetLastError()) + "]");
        return Outcome::Failed;
    }
    if (have > 0 && internetReader->GetBodyStart() == 0) {
        StopDecompressor();
        queue.reset(new ResumeFileDataReader(callback));
        have = 0;
    } else if (have > 0 && (internetReader->GetBodyStart() != have || length != whole - have)) {
        Fail("Unexpected range in the answer - [" + name + "]");
        return Outcome::Failed;
    }
    if (int64_t(have) + length > INT32_MAX) {
        Fail("Download too large - [" + name + "]");
        return Outcome::Failed;
    }
    if (have == 0) {
        StartDecompressor(length);
    }

    ScopedFile partial;
    if (have > 0) {
        partial.Attach(DirectFileSystem().OpenReadWrite(resumePath));
        if (partial.IsEmpty()) {
            Fail("Failed to open local file for download - [" + resumePath + "]");
            return Outcome::Failed;
        }
        partial.Get()->Seek(have, 0);
        if (callback != nullptr) {
            callback->AddSkipped(uint64_t(have));
        }
    } else {
        for (size_t slash = resumePath.find('/'); slash != std::string::npos;
             slash = resumePath.find('/', slash + 1)) {
            DirectFileSystem().CreateDirectory(resumePath.substr(0, slash));
        }
        partial.Attach(DirectFileSystem().OpenWrite(resumePath));
        if (partial.IsEmpty()) {
            Fail("Failed to open local file for initial download - [" + resumePath + "]");
            return Outcome::Failed;
        }
    }
    {
        ScopedFile info(DirectFileSystem().OpenWrite(infoPath));
        if (!info.IsEmpty()) {
            info.Get()->Write(expectedHash.bytes, sizeof(expectedHash.bytes));
        }
    }

    int32_t remaining = length;
    if (!Receive(partial, have, length, remaining)) {
        return Outcome::Failed;
    }
    bool result = false;
    if (remaining > 0) {
        StopDecompressor();
    } else {
        result = WaitDecompressor();
    }
    internetReader->Close();
    if (result && remaining == 0 && ShouldContinue(callback)) {
        DirectFileSystem().Delete(resumePath);
        DirectFileSystem().Delete(infoPath);
        if (callback != nullptr) {
            callback->End();
        }
        return Outcome::Done;
    }
    Log("Aborted resume download - [" + name + "]");
    return decodeFailed ? Outcome::Restart : Outcome::Failed;
}

// At most two attempts are made. Whether a partial existed is noted first, because Attempt itself
// creates or extends that file. A bad stream that was fetched entirely in this run is discarded
// but not fetched again.
bool ResumeFileDownload::Run()
{
    bool resumed = false;
    {
        ScopedFile existing(DirectFileSystem().OpenRead(resumePath));
        resumed = !existing.IsEmpty() && existing.Get()->Size() > 0;
    }
    Outcome outcome = Attempt(false);
    if (outcome == Outcome::Restart) {
        Discard();
        if (resumed) {
            outcome = Attempt(true);
            if (outcome == Outcome::Restart) {
                Discard();
            }
        }
    }
    return outcome == Outcome::Done;
}
