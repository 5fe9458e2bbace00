// The asset tool's commands. Each prints one JSON object on stdout and answers the exit code:
// 0 when the command ran (its JSON tells the outcome), 2 for a usage error.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ToolOptions {
    std::vector<std::string> words;              // command and its operands
    std::map<std::string, std::string> values;   // "--name value" options
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = std::string()) const;
    int64_t GetInt(const std::string& name, int64_t fallback) const;
};

constexpr int kToolOk = 0;
constexpr int kToolUsage = 2;

int RunToolCommand(const ToolOptions& options);
