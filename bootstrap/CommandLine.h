// The launcher's command-line options applied to the settings and the main object's flags;
// main thread, once, in the start-up.
#pragma once

#include "bootstrap/ServerConfig.h"

#include <string>
#include <vector>

namespace CKest {
class BootLog;
}

// The main object's flags that the command line sets.
struct LaunchFlags {
    // "-update": this process is the update copy of the launcher.
    bool updateMode = false;
    // "-updated": started by an update copy.
    bool updatedMode = false;
    // Cleared by "-dontupdate".
    bool selfUpdateEnabled = true;
    // "-buildnumber" or "-systembuildnumber" with a valid number.
    bool systemBuildGiven = false;
    std::string systemBuildNumber;
};

// Walks the words from word 1. Options match whole words exactly; a value option consumes the
// next word and is ignored as the last word; other words are logged and skipped. A host that is
// not a host name and a build number that is not all digits are refused with a log line.
// "-dontupdate" makes the start directory (UTF-8) current again when it is known. With "-debug"
// the log's minimum level becomes 0 afterwards.
void ApplyCommandLine(const std::vector<std::string>& arguments, const std::string& startDirectory,
                      ServerConfig& config, LaunchFlags& flags, CKest::BootLog& log);
