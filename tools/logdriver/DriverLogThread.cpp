// "logthread" command: the logging thread as the launcher uses it, from a script:
//   logthread [--no-tls] <host> <port> [log <text> <detail>] [logtime <text>] [many <n>]
//             [sleep <ms>] [longtext <n>] [memory] [quit]
// --no-tls sets g_logTlsDisabled before the thread starts; "logtime" logs with a valid event
// time; "many" logs n records "r<i>"; "memory" prints the process's working set and its peak;
// "quit" stops the thread and prints how long the stop took and whether the join succeeded.
#include "tools/logdriver/DriverCommands.h"
#include "tools/logdriver/DriverOutput.h"

#include "framework/core/Strings.h"
#include "net/LogThread.h"

#include <windows.h>
#include <psapi.h>

#include <cstdlib>
#include <memory>

int RunLogThread(const std::vector<std::string>& options)
{
    std::vector<std::string> args = options;
    if (!args.empty() && args[0] == "--no-tls") {
        g_logTlsDisabled = true;
        args.erase(args.begin());
    }
    if (args.size() < 2) {
        return 3;
    }
    int64_t started = ElapsedMs();
    std::unique_ptr<CKest::LogThread> thread(new CKest::LogThread(args[0], atoi(args[1].c_str())));
    Emit("started", FormatString("\"ms\": %lld", static_cast<long long>(ElapsedMs() - started)));
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& command = args[i];
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (command == "log") {
            std::string text = next();
            std::string detail = next();
            thread->Log(text, detail, DateTime());
        } else if (command == "logtime") {
            thread->Log(next(), std::string(), DateTime::FromFileTime(130604389193740000ULL));
        } else if (command == "longtext") {
            size_t length = static_cast<size_t>(atoi(next().c_str()));
            std::string text(length, 'x');
            std::string detail(length, 'd');
            thread->Log(text, detail, DateTime());
        } else if (command == "many") {
            int count = atoi(next().c_str());
            int64_t begin = ElapsedMs();
            for (int index = 0; index < count; ++index) {
                thread->Log(FormatString("r%d", index), std::string(), DateTime());
            }
            Emit("logged", FormatString("\"count\": %d, \"ms\": %lld", count,
                                        static_cast<long long>(ElapsedMs() - begin)));
        } else if (command == "memory") {
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof(counters);
            GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
            Emit("memory", FormatString("\"working_set\": %llu, \"peak_working_set\": %llu",
                                        static_cast<unsigned long long>(counters.WorkingSetSize),
                                        static_cast<unsigned long long>(counters.PeakWorkingSetSize)));
        } else if (command == "sleep") {
            Sleep(static_cast<DWORD>(atoi(next().c_str())));
        } else if (command == "quit") {
            int64_t begin = ElapsedMs();
            bool joined = thread->Stop();
            Emit("quit", FormatString("\"ms\": %lld, \"joined\": %s", static_cast<long long>(ElapsedMs() - begin),
                                      joined ? "true" : "false"));
        } else {
            return 3;
        }
    }
    if (thread->Stop()) {
        thread.reset();
    } else {
        static_cast<void>(thread.release());
    }
    return 0;
}
