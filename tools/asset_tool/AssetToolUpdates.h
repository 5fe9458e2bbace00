// The asset tool's updating commands over an install folder (--dir, the working directory; the
// archives in its "cache"). Each prints one JSON object with the outcome, the progress totals
// and the count of false ShouldContinue answers.
#pragma once

#include "AssetToolCommands.h"

// kToolUsage when the command is not one of these.
int RunUpdateCommand(const ToolOptions& options);
