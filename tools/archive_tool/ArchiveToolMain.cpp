// Entry of the archive tool: parses the options and the archive path, runs one command (or a
// script of them) and prints the write count when asked. Single-threaded.
#include "ArchiveToolCommands.h"

#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Turns the process's command line into one session and one command, and the command's code into
// the exit code. Options come first and end at the first argument without a leading "--"; the next
// is the archive, and the rest is the command. Usage returns kToolUsage, so a caller can print the
// help and leave in one statement.
int Usage()
{
    std::fprintf(stderr,
                 "usage: archive_tool [--crash-after-writes K] [--count-writes] <archive> <command> [args]\n"
                 "commands: create | store <member> <hostfile> | delete <member> | compact |\n"
                 "          compact-full | extract <member> <hostfile> | list | free | script <file>\n");
    return kToolUsage;
}

std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    // Read as UTF-16 so that no character is lost to the ANSI code page. The array is one block,
    // released with a single LocalFree. Index 0, the program's name, is skipped.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool ParseCount(const std::string& text, int64_t& value)
{
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Refuses empty text, trailing characters such as "12x" and negative numbers, leaving value
    // untouched; main thus keeps -1 for "no crash".
    if (text.empty() || *end != '\0' || parsed < 0)
        return false;
    value = parsed;
    return true;
}

}  // namespace

int main()
{
    const std::vector<std::string> arguments = Utf8Arguments();
    int64_t crashAfter = -1;
    bool countWrites = false;
    size_t next = 0;
    while (next < arguments.size() && arguments[next].compare(0, 2, "--") == 0) {
        if (arguments[next] == "--count-writes") {
            countWrites = true;
            ++next;
        } else if (arguments[next] == "--crash-after-writes" && next + 1 < arguments.size() &&
                   ParseCount(arguments[next + 1], crashAfter)) {
            next += 2;
        } else {
            return Usage();
        }
    }
    // An archive and a command must both remain. For "--count-writes a.bin list", next is 1 and
    // three arguments are just enough.
    if (arguments.size() < next + 2)
        return Usage();

    CreateFileALDirect();
    int code = kToolSuccess;
    {
        // The inner block destroys the session, and with it the archive, before
        // DestroyFileALDirect takes down the file system created above.
        ArchiveToolSession session(arguments[next], crashAfter);
        code = session.Run(std::vector<std::string>(arguments.begin() + static_cast<long>(next) + 1,
                                                     arguments.end()));
        if (code == kToolUsage)
            Usage();
        if (countWrites)
            std::printf("writes=%lld\n", static_cast<long long>(session.Writes()));
    }
    DestroyFileALDirect();
    std::fflush(stdout);
    return code;
}
