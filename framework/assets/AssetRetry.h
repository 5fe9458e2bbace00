// Opening an asset that may be missing: when the manifest lists it, up to five downloads one
// second apart, and after the last failure on the main thread the handler the launcher
// installed (its fatal message). Any thread; the handler is set on the main thread at start-up.
#pragma once

#include "framework/fileal/FileAL.h"

#include <string>

// Ends the process with a free text; null means none, and a lost asset then answers false.
typedef void (*AssetFatalHandler)(const std::string& text);
void SetAssetFatalHandler(AssetFatalHandler handler);

// The text given to the handler.
inline constexpr char kLostAssetServerText[] = "Lost connection to asset server, please restart zor";

// The held file is replaced by the opened asset; false when it did not open.
bool OpenAssetWithRetry(ScopedFile& file, const std::string& name);
