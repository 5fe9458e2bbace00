// Stopwatch over the performance counter, and a generator of member contents that deflate
// about as well as game data; benchmark thread only.
#pragma once

#include <cstdint>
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
