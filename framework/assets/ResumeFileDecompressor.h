// The decoding thread of a resumable download: reads the chunk queue, decodes into a unique
// temporary file and, when the stream decoded whole with the expected digest, moves it over the
// target. Stops its queue when it ends, so a receiver waiting for room never waits on it.
#pragma once

#include "framework/assets/Hash16.h"
#include "framework/core/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace CKest {

class ArchiveAssetManager;
class ResumeFileDataReader;

class ResumeFileDecompressor : public Thread<bool> {
public:
    // decodeFailed, owned by the download, is written before the result is posted.
    ResumeFileDecompressor(ThreadMessageQueue<bool>* results, ArchiveAssetManager* manager,
                           const std::string& resumePath, const std::string& name,
                           ResumeFileDataReader* reader, int32_t total, const Hash16& expectedHash,
                           std::atomic<bool>* decodeFailed);
    void Run() override;
    ~ResumeFileDecompressor() override;

private:
    bool Decode();

    std::string resumePath;
    std::string finalPath;
    ResumeFileDataReader* reader;
    int32_t total;
    ArchiveAssetManager* manager;
    std::string name;
    Hash16 expectedHash;
    std::atomic<bool>* decodeFailed;
};

}  // namespace CKest
