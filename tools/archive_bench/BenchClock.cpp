// The benchmark's clock, contents generator and result line.
#include "BenchClock.h"

#include <windows.h>

#include <cstdio>

// The counter frequency stays fixed while the system runs, so one query per clock is enough.
BenchClock::BenchClock()
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    m_frequency = value.QuadPart;
    Restart();
}

void BenchClock::Restart()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    m_start = value.QuadPart;
}

double BenchClock::Seconds() const
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    // Both operands are converted before dividing, which keeps the fraction: 25000 ticks at
    // 10000000 per second give 0.0025.
    return static_cast<double>(value.QuadPart - m_start) / static_cast<double>(m_frequency);
}

void FillContents(uint32_t seed, size_t length, std::vector<uint8_t>& out)
{
    static const char* const words[] = {"<asset ", "name=\"", "texture", "/models/", "0.125 ", "1.0 ",
                                        "table", "card", "chip", "\"/>\n", "shader", "vertex ", "river ",
                                        "poker", "queen", "ace "};
    out.resize(length);
    uint32_t state = seed * 2654435761u + 1u;
    size_t at = 0;
    while (at < length) {
        state = state * 1664525u + 1013904223u;
        // The top three bits are zero in about one step of eight, and that step emits a single
        // noise byte. The others append a word.
        if ((state >> 29) == 0) {
            out[at++] = static_cast<uint8_t>(state >> 13);
            continue;
        }
        // Four bits index the sixteen words, so the index stays in range. Changing the number of
        // words means changing this mask.
        const char* word = words[(state >> 24) & 15];
        // The last word is cut where the requested length ends.
        while (*word && at < length)
            out[at++] = static_cast<uint8_t>(*word++);
    }
}

void PrintResult(const std::string& benchmark, const std::string& measured, const std::string& reference,
                 double ratio, double target, bool atMost)
{
    const bool met = atMost ? ratio <= target : ratio >= target;
    std::printf("result | %s | %s | %s | %.3f | %s %g | %s\n", benchmark.c_str(), measured.c_str(),
                reference.c_str(), ratio, atMost ? "<=" : ">=", target, met ? "met" : "missed");
    // Flushed at once so that a reader on a pipe gets the line without waiting for the program to
    // end.
    std::fflush(stdout);
}

std::string Figure(double value, int decimals, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f %s", decimals, value, unit);
    return text;
}
