// What the asset tests that run beside the asset-server fixture get from their Python driver:
// the port, the file in which the driver notes each request as it arrives, and a folder of
// files it prepared. Main thread.
#pragma once

#include <cstddef>
#include <string>

// ZOR_ASSET_PORT; 0 when unset.
int FixturePort();
// Points g_assetInternet at the fixture and connects it; false when that fails.
bool ConnectToFixture();
// Requests the fixture has received so far.
size_t FixtureRequestCount();
// A file the driver prepared in ZOR_ASSET_FILES; empty when missing.
std::string FixtureFile(const std::string& name);
