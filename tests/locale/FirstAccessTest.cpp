// The client environment's first access: initial values and the one reading of the hood.
// Runs alone in its own program so that nothing touches the record before it.
#include "RegistryFixture.h"

#include "framework/core/ClientEnvironment.h"

namespace
{
class FirstAccessTest : public ZorKeyTest
{
};
}

TEST_F(FirstAccessTest, FirstCallReadsTheHoodOnce)
{
    Store(L"Hood", WideValue(REG_SZ, L"IT"));
    ClientEnvironment& environment = GetClientEnvironment();
    EXPECT_EQ(HoodItalian, environment.hood);
    EXPECT_EQ(0, environment.acquisitionClass);
    EXPECT_EQ(PlatformWindows, environment.platform);
    EXPECT_FALSE(environment.lite);
    EXPECT_FALSE(environment.minSpec);
    EXPECT_TRUE(environment.liteAssets);

    Store(L"Hood", WideValue(REG_SZ, L"FR"));
    EXPECT_EQ(&environment, &GetClientEnvironment());
    EXPECT_EQ(HoodItalian, GetClientEnvironment().hood);

    environment.lite = true;
    EXPECT_TRUE(GetClientEnvironment().lite);
    EXPECT_TRUE(GetClientEnvironment().liteAssets);
}
