// The driver's commands; each takes the arguments after its name and returns the exit code
// (3 for bad arguments).
#pragma once

#include "framework/core/ErrorCode.h"

#include <string>
#include <vector>

int RunStream(const std::vector<std::string>& args);
int RunManager(const std::vector<std::string>& args);
int RunClient(const std::vector<std::string>& args);
int RunLogThread(const std::vector<std::string>& args);

// "ok" and "error" fields of a result.
std::string ErrorJson(const ErrorCode& code);
