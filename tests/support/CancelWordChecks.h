// The cancel word's rule, for every progress callback built on the asset manager's: it counts
// requests, so ShouldContinue answers false while any is held and true once all are dropped.
// Test thread only.
#pragma once

#include "framework/assets/AssetManagerProgressCallback.h"

#include <gtest/gtest.h>

inline void ExpectCancelWordCounts(CKest::AssetManagerProgressCallback& callback)
{
    EXPECT_TRUE(callback.ShouldContinue());
    callback.cancelWord.Increment();
    callback.cancelWord.Increment();
    callback.cancelWord.Decrement();
    EXPECT_FALSE(callback.ShouldContinue());
    callback.cancelWord.Decrement();
    EXPECT_TRUE(callback.ShouldContinue());
}
