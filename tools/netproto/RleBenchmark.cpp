// Benchmark of the run-length codec: prints body throughput of compression and expansion
// for a few kinds of 4092-byte bodies. Single-threaded; not run by the tests.
#include "net/RleCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

namespace {

// Builds test messages in memory, then times compressing and expanding each one in a loop and
// prints a table row per kind of body. MessageOf puts a Message header in front of raw body bytes,
// and Samples collects the results under printable names. main views those bytes as a Message
// again, so a sample's vector has to outlive its loops. The fixed random seed gives the same
// bodies on each run.
struct Sample
{
    const char* name;
    std::vector<uint8_t> message;
};

std::vector<uint8_t> MessageOf(const std::vector<uint8_t>& body)
{
    // The Message is built in place in the first 4 bytes and the body follows. A 4092-byte body
    // gives 4096, which fits the 16-bit size; a body above 65531 bytes would wrap it.
    std::vector<uint8_t> m(4 + body.size());
    new (m.data()) CKest::Message(5, uint16_t(m.size()));
    std::copy(body.begin(), body.end(), m.begin() + 4);
    return m;
}

std::vector<Sample> Samples()
{
    std::mt19937 random(7);
    std::vector<uint8_t> distinct(4092), same(4092, 0x41), runs, pairs;
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = uint8_t(random());
    while (runs.size() < 4092) {
        const uint8_t b = uint8_t(random() % 3 * 0x41);
        // Draws 1 to 40 copies of 0x00, 0x41 or 0x82. Neighbouring draws can pick the same byte,
        // so a run in the body can exceed 40.
        for (int n = int(random() % 40) + 1; n > 0 && runs.size() < 4092; --n)
            runs.push_back(b);
    }
    // Gives 0, 0, 1, 1 up to 255, 255 and then wraps to 0, so no run is longer than two.
    for (size_t i = 0; pairs.size() < 4092; ++i)
        pairs.push_back(uint8_t(i / 2));
    return {{"random bytes", MessageOf(distinct)}, {"one run", MessageOf(same)},
            {"runs of 1-40", MessageOf(runs)}, {"pairs", MessageOf(pairs)}};
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    const int rounds = 20000;
    std::printf("%-14s %8s %13s %12s\n", "body", "ratio", "compress MB/s", "expand MB/s");
    for (const Sample& s : Samples()) {
        const auto& message = *reinterpret_cast<const CKest::Message*>(s.message.data());
        RleCodec codec(nullptr);
        // Summing the lengths uses the results, which keeps the optimiser from dropping the timed
        // calls.
        size_t sink = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            sink += RleCompress(codec, message).GetLength();
        const double compressSeconds = Seconds(std::chrono::steady_clock::now() - start);

        const CKest::Message& sent = RleCompress(codec, message);
        // A second codec does the expanding, so the one that produced the message is left alone
        // while the loop reads it.
        RleCodec expander(nullptr);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            sink += RleExpand(expander, sent)->GetLength();
        const double expandSeconds = Seconds(std::chrono::steady_clock::now() - start);

        const double megabytes = double(rounds) * 4092 / 1e6;
        const double ratio = double(sent.GetLength()) / message.GetLength();
        if (sent.IsCompressed())
            std::printf("%-14s %8.3f %13.1f %12.1f\n", s.name, ratio,
                        megabytes / compressSeconds, megabytes / expandSeconds);
        else
            std::printf("%-14s %8.3f %13.1f %12s\n", s.name, ratio,
                        megabytes / compressSeconds, "sent plain");
        if (sink == 0)
            return 1;
    }
    return 0;
}
