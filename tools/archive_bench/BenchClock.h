// Stopwatch over the performance counter, a generator of member contents that deflate about as
// well as game data, and the result line every benchmark prints; benchmark thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BenchClock {
public:
    BenchClock();
    // Seconds since construction or the last Restart.
    double Seconds() const;
    void Restart();

private:
    int64_t m_start;
    int64_t m_frequency;
};

// Deterministic contents of a member: words with some noise.
void FillContents(uint32_t seed, size_t length, std::vector<uint8_t>& out);

// Prints the line scripts/bench.sh gathers into its table:
//   result | <benchmark> | <measured> | <reference> | <ratio, three digits> | >= <target> | met
// The target bounds the ratio from below, or from above when atMost.
void PrintResult(const std::string& benchmark, const std::string& measured, const std::string& reference,
                 double ratio, double target, bool atMost = false);
// A figure with its unit, printed with the given number of decimals.
std::string Figure(double value, int decimals, const char* unit);
