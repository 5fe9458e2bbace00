// The one way the launcher starts another program (its update copy, its restarted self, the
// game client), and the copy of its own executable for the update copy. Main thread.
#pragma once

#include <windows.h>

#include <string>

// Starts "\"program\" parameters" with the program as application name, no inherited handles,
// the caller's environment and folder. With info the caller gets and closes both handles.
// False, with a warning line, when the program could not be started.
bool SafeCreateProcess(const std::string& program, const std::string& parameters, PROCESS_INFORMATION* info);
// The full path of the running executable (not the command line's argument 0); empty on failure.
std::wstring RunningModulePath();
