// Entry of the asset tool: splits the command line into words and "--name [value]" options,
// sets up the file system, the log and the asset-server client, and runs one command.
#include "AssetToolCommands.h"

#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/ThreadStartGrace.h"

#include <shellapi.h>

#include <cstdio>
#include <set>

namespace {

// Options that take no value.
const std::set<std::string> kFlags = {"--system", "--proxy", "--debug", "--with-size", "--load-lists", "--aside",
                                       "--no-checks"};

// Option names keep their dashes as map keys. "hash a.bin --port 8080 --debug" gives the words
// "hash" and "a.bin", with "--port" set to "8080" and "--debug" to "1". A repeated option keeps
// its last value.
ToolOptions ParseArguments()
{
    ToolOptions options;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return options;
    }
    // Starts at 1 to skip the program name.
    for (int i = 1; i < count; ++i) {
        const std::string word = WideToUtf8(wide[i]);
        // A bare "--" is too short to be an option and is kept as a word.
        if (word.compare(0, 2, "--") == 0 && word.size() > 2) {
            // An option that ends the line has nothing to take, so it is stored as "1" like a
            // flag.
            if (kFlags.count(word) != 0 || i + 1 >= count) {
                options.values[word] = "1";
            } else {
                // The next argument is taken whatever it looks like, even with leading dashes, so
                // an option without a value has to be listed in kFlags.
                options.values[word] = WideToUtf8(wide[++i]);
            }
        } else {
            options.words.push_back(word);
        }
    }
    // CommandLineToArgvW returns the pointers and strings in one block, so a single LocalFree
    // releases them all.
    LocalFree(wide);
    return options;
}

}  // namespace

int main()
{
    const ToolOptions options = ParseArguments();
    // Ensures that the command dispatch can read words[0]. It also catches a command line that
    // could not be split, since that gives empty options.
    if (options.words.empty()) {
        std::fprintf(stderr,
                     "usage: asset_tool <command> [operands] [options]\n"
                     "commands: md5 FILE | hashfile NAME FILE | hashtree LIST | normalise NAME |\n"
                     "  store ARCHIVE OPS... | decode IN OUT | init | hash NAME | expected NAME HEX |\n"
                     "  size LIST | cider | download NAME OUT | range NAME START | parallel DIR NAMES...\n"
                     "options: --server H --script-host H --port P --proxy --log FILE --debug --system\n"
                     "  --name N --total T --cancel-after K --known HEX,HEX --asset-base B --system-base B\n");
        return kToolUsage;
    }
    // The commands work through the global file system, so it is created before the command runs
    // and destroyed after it returns.
    CreateFileALDirect();
    const int code = RunToolCommand(options);
    std::fflush(stdout);
    DestroyFileALDirect();
    LetStartingThreadsStart();
    return code;
}
