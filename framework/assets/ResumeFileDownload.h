// One resumable download: the received bytes of a file's ".lzma" stream kept in a partial file
// (".resume") with the server's digest beside it (".info", 16 bytes), so a later run continues
// where this one stopped; the bytes also go through a chunk queue to a decompressor thread that
// replaces the target. Built and run by the asset manager on the thread that drives it; its
// progress and cancel checks go to that manager's callback.
#pragma once

#include "framework/assets/Hash16.h"
#include "framework/core/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class LogFile;
class ScopedFile;

namespace CKest {
class ArchiveAssetManager;
class InternetDataReader;
class ResumeFileDataReader;
class ResumeFileDecompressor;
}  // namespace CKest

class ResumeFileDownload {
public:
    ResumeFileDownload(CKest::ArchiveAssetManager* manager, LogFile* log, const std::string& name, bool system);
    ~ResumeFileDownload();
    ResumeFileDownload(const ResumeFileDownload&) = delete;
    ResumeFileDownload& operator=(const ResumeFileDownload&) = delete;

    // The whole download; once per object.
    bool Run();
    bool ReadInfo(Hash16& hash);
    void SetExpectedHash(const Hash16& hash);
    std::string GetName() const { return name; }
    std::string GetResumePath() const { return resumePath; }
    std::string GetInfoPath() const { return infoPath; }

    // Starts a decompressor over the chunk queue for a stream of total bytes.
    void StartDecompressor(int32_t total);
    // The decompressor's result (true without one); deletes both files on success.
    bool WaitDecompressor();
    // Logs message, stops this download's own decompressor and waits for it; false.
    bool Fail(const std::string& message);

private:
    enum class Outcome { Done, Failed, Restart };

    Outcome Attempt(bool fromStart);
    // Feeds the partial file's first have bytes to the queue; false when they cannot be read.
    bool FeedPartial(int32_t have);
    // Stops the decompressor and waits for it; the partial stays.
    void StopDecompressor();
    void Discard();
    // Appends the body to the partial file and the queue; closes the partial file.
    bool Receive(ScopedFile& partial, int32_t have, int32_t length, int32_t& remaining);
    void Log(const std::string& text);

    std::string name;
    std::string resumePath;
    std::string infoPath;
    bool system;
    CKest::ArchiveAssetManager* manager;
    std::unique_ptr<CKest::InternetDataReader> internetReader;
    std::unique_ptr<CKest::ResumeFileDataReader> queue;
    LogFile* log;
    CKest::ResumeFileDecompressor* decompressor = nullptr;
    // Set when the decompressor has ended without being waited for (start refused).
    bool decompressorRefused = false;
    ThreadMessageQueue<bool> results;
    Hash16 expectedHash;
    std::atomic<bool> decodeFailed{false};
};
