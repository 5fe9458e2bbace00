// Process start and the running executable's path.
#include "bootstrap/ProcessStart.h"

#include "bootstrap/BootLog.h"
#include "bootstrap/Bootstrapper.h"
#include "framework/core/ScopedHandle.h"
#include "framework/core/Strings.h"

#include <vector>

namespace {

// Starts other programs, finds the running executable's path and copies files with a few retries.
// Failures come back as false or an empty string, so the caller decides whether they are fatal.
constexpr int kCopyAttempts = 3;
constexpr DWORD kCopyPauseMs = 1000;

}  // namespace

bool SafeCreateProcess(const std::string& program, const std::string& parameters, PROCESS_INFORMATION* info)
{
    BootTrace("SafeCreateProcess called with '%s' params: '%s'", program.c_str(), parameters.c_str());
    const std::wstring application = NarrowToWide(program);
    std::wstring commandLine = L"\"" + application + L"\" " + NarrowToWide(parameters);
    // CreateProcessW may write into the command line, so it gets a mutable, terminated buffer.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        // Also under the Mac wrapper: a program that did not start is never reported as started.
        BootWarning("SafeCreateProcess failed with '%s' params: '%s'", program.c_str(), parameters.c_str());
        return false;
    }
    BootTrace("SafeCreateProcess succeeded");
    if (info != nullptr) {
        *info = started;
    } else {
        // Without info nobody else would close the handles; closing them does not end the started
        // program.
        ScopedHandle process(started.hProcess);
        ScopedHandle thread(started.hThread);
    }
    return true;
}

std::wstring RunningModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::wstring();
        }
        // A cut path returns the full buffer size, so only a smaller length proves that the path
        // is whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

bool Bootstrapper::CopyFileWithRetry(const std::wstring& source, const std::wstring& target)
{
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            return true;
        }
        // The pause follows the last failure too, so false comes after about three seconds or
        // more.
        Sleep(kCopyPauseMs);
    }
    return false;
}
