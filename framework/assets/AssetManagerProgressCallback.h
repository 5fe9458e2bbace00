// The asset engine's progress interface: the owner of the asset manager supplies an object of
// a subclass and keeps it alive; the engine calls its counting slots and polls ShouldContinue.
// The base class does nothing and answers from its cancel word, so a plain object serves as a
// silent callback. Every slot except Begin, Reset and Post may be called from several threads.
#pragma once

#include "framework/core/Mutex.h"

#include <cstdint>
#include <string>

namespace CKest {

class AssetManagerProgressCallback {
public:
    AssetManagerProgressCallback() = default;
    AssetManagerProgressCallback(const AssetManagerProgressCallback&) = delete;
    AssetManagerProgressCallback& operator=(const AssetManagerProgressCallback&) = delete;

    virtual ~AssetManagerProgressCallback();
    // A new phase of totalBytes with endCount End calls to come.
    virtual void Begin(int64_t totalBytes, int32_t endCount);
    // One file fully downloaded from the asset server.
    virtual void End();
    virtual void Reset();
    virtual void AddSkipped(uint64_t bytes);
    virtual void AddDownloaded(uint64_t bytes);
    virtual void AddProcessed(uint64_t bytes);
    virtual void ClearCounters();
    virtual void Step(int64_t index, int64_t count);
    virtual void Post(const std::string& line);
    // False while the cancel word is raised.
    virtual bool ShouldContinue();

    // Raised and lowered in pairs by whoever must stop the engine for a while.
    AtomicCounter cancelWord;
};

// True unless callback is non-null and asks to stop; a null callback counts as silent.
bool ShouldContinue(AssetManagerProgressCallback* callback);

}  // namespace CKest
