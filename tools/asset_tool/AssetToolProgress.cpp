// Counting progress for the asset tool.
#include "AssetToolProgress.h"

#include "framework/core/Strings.h"

#include <cinttypes>

// Totals the bytes and calls reported during an asset operation and can ask it to stop. The
// reports only raise atomic counters, which ShouldContinue and ToJson read later.
void ToolProgress::AddDownloaded(uint64_t bytes)
{
    downloaded += int64_t(bytes);
    ++downloadedCalls;
}

void ToolProgress::AddProcessed(uint64_t bytes)
{
    processed += int64_t(bytes);
    ++processedCalls;
}

bool ToolProgress::ShouldContinue()
{
    ++checks;
    // The limit is in AddProcessed calls, not bytes: with 2, checks refuse from the second call
    // on.
    if (m_cancelAfter >= 0 && processedCalls.load() >= m_cancelAfter) {
        return false;
    }
    return AssetManagerProgressCallback::ShouldContinue();
}

std::string ToolProgress::ToJson() const
{
    return FormatString("{\"ends\": %" PRId64 ", \"downloaded\": %" PRId64 ", \"downloadedCalls\": %" PRId64
                        ", \"processed\": %" PRId64 ", \"processedCalls\": %" PRId64 "}",
                        ends.load(), downloaded.load(), downloadedCalls.load(), processed.load(),
                        processedCalls.load());
}
