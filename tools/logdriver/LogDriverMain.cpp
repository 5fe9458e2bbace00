// Entry of logdriver.exe: logdriver <stream|manager|client|logthread> <arguments...>
#include "tools/logdriver/DriverCommands.h"

#include <string>
#include <vector>

// Hands the arguments after the command name to the matching function, whose return value becomes
// the exit code; a lacking or unknown name gives 3.
int main(int argc, char** argv)
{
    if (argc < 2) {
        return 3;
    }
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "stream") {
        return RunStream(args);
    }
    if (command == "manager") {
        return RunManager(args);
    }
    if (command == "client") {
        return RunClient(args);
    }
    if (command == "logthread") {
        return RunLogThread(args);
    }
    return 3;
}
