// The asset tests' side of the fixture driver.
#include "tests/assets/FixtureClient.h"

#include "framework/assets/AssetInternet.h"
#include "tests/support/WholeFile.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Environment(const char* name)
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int FixturePort()
{
    // atoi turns the empty string of an unset variable into 0, which ConnectToFixture takes as no
    // fixture.
    return std::atoi(Environment("ZOR_ASSET_PORT").c_str());
}

bool ConnectToFixture()
{
    if (FixturePort() == 0) {
        return false;
    }
    g_assetInternet.Setup("ZURIR", "127.0.0.1", "127.0.0.1", FixturePort(), false);
    return g_assetInternet.Initialise();
}

size_t FixtureRequestCount()
{
    std::string log;
    if (!ReadWholeFile(Environment("ZOR_ASSET_REQUESTS"), log)) {
        return 0;
    }
    // Counts line ends, so a last line not yet ended is left out.
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

std::string FixtureFile(const std::string& name)
{
    std::string bytes;
    // The result is ignored because bytes stays empty when nothing could be read.
    ReadWholeFile(Environment("ZOR_ASSET_FILES") + "\\" + name, bytes);
    return bytes;
}
