// The game client's start-up options file "dededa_startup.xml" in the current directory,
// written once per run by the main thread; the launcher never reads it back.
#pragma once

#include <string>

// Writes options/general/{assetserver, tournamentlistserver, useproxy}. A file that cannot be
// opened or written is not reported.
void WriteStartupOptions(const std::string& assetServer, const std::string& tournamentListServer,
                         bool useProxy);
