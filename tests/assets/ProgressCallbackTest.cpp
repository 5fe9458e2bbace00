// The progress-callback base and the asset manager's callback look-up.
#include "framework/assets/AssetManager.h"
#include "tests/support/CancelWordChecks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks that the callback base class accepts all its notifications without cancelling, that its
// cancel word counts, and that a null callback or a null asset manager is tolerated.
TEST(ProgressCallbackTest, CancelWordIsACounter)
{
    CKest::AssetManagerProgressCallback callback;
    ExpectCancelWordCounts(callback);
}

TEST(ProgressCallbackTest, BaseSlotsTakeAnyValue)
{
    CKest::AssetManagerProgressCallback callback;
    // Covers zero, one, both sides of the 32-bit limit and the largest value.
    const uint64_t values[] = {0, 1, 0xFFFFFFFFull, 0x100000001ull, UINT64_MAX};
    for (uint64_t value : values) {
        callback.AddSkipped(value);
        callback.AddDownloaded(value);
        callback.AddProcessed(value);
        // As int64_t, UINT64_MAX becomes -1, so the last round calls Begin(-1, -1) and Step(-1,
        // 1).
        callback.Begin(int64_t(value), -1);
        callback.Step(int64_t(value), -int64_t(value));
    }
    callback.End();
    callback.Reset();
    callback.ClearCounters();
    callback.Post("TXT_MSG_PATCHING");
    EXPECT_TRUE(callback.ShouldContinue());
}

TEST(ProgressCallbackTest, NullCallbackIsSilentAndNeverCancels)
{
    EXPECT_TRUE(CKest::ShouldContinue(nullptr));
    g_assetManager = nullptr;
    EXPECT_EQ(GetAssetProgressCallback(), nullptr);
}

}  // namespace
