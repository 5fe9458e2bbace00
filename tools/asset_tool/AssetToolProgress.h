// The asset tool's progress callback, which counts every report and can cancel after a given
// number of processed blocks. Any thread.
#pragma once

#include "framework/assets/AssetManagerProgressCallback.h"

#include <atomic>
#include <cstdint>
#include <string>

class ToolProgress : public CKest::AssetManagerProgressCallback {
public:
    // Stops once that many blocks (the header counting as one) were processed; negative: never.
    explicit ToolProgress(int64_t cancelAfterBlocks) : m_cancelAfter(cancelAfterBlocks) {}

    void End() override { ++ends; }
    void AddDownloaded(uint64_t bytes) override;
    void AddProcessed(uint64_t bytes) override;
    bool ShouldContinue() override;

    // The counts as a JSON object.
    std::string ToJson() const;

    std::atomic<int64_t> ends{0};
    std::atomic<int64_t> downloaded{0};
    std::atomic<int64_t> downloadedCalls{0};
    std::atomic<int64_t> processed{0};
    std::atomic<int64_t> processedCalls{0};
    std::atomic<int64_t> checks{0};

private:
    int64_t m_cancelAfter;
};
