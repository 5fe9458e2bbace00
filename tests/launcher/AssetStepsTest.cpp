// The launcher's asset-server steps reach the process-wide client: the build bases it sets
// and the server id it reads.
#include "bootstrap/AssetSteps.h"
#include "framework/assets/AssetInternet.h"

#include <gtest/gtest.h>

namespace {

TEST(AssetSteps, BasesAndServerIdAreTheClients)
{
    SetAssetBase("assetserver/build-41");
    SetSystemBase("assetserver/system-7");
    EXPECT_EQ(g_assetInternet.GetAssetBase(), "assetserver/build-41");
    EXPECT_EQ(g_assetInternet.GetSystemBuild(), "system-7");
    EXPECT_EQ(g_assetInternet.GetAssetBuild(), "build-41");
    EXPECT_EQ(GetAssetServerId(), g_assetInternet.GetServerId());
    EXPECT_TRUE(GetAssetServerId().empty());
}

}  // namespace
