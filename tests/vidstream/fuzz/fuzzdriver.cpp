// Runs a fuzz target without libFuzzer: feeds its seeds and seeded mutations
// of them through LLVMFuzzerTestOneInput for a bounded count and time, so the
// same inputs come every run. A target file also builds with
// -fsanitize=fuzzer, which then supplies main() instead.

#include "fuzztarget.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

std::vector<uint8_t> mutate(std::vector<uint8_t> input, std::mt19937 &random)
{
    static const uint8_t interesting[] = {0, 1, 2, 3, 15, 16, 22, 23, 0x7F, 0x80, 0xFE, 0xFF};
    const int edits = 1 + int(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 6) {
        case 0:
            if (!input.empty())
                input[at] ^= uint8_t(1u << (random() % 8));
            break;
        case 1:
            if (!input.empty())
                input[at] = interesting[random() % sizeof interesting];
            break;
        case 2:
            if (!input.empty())
                input[at] = uint8_t(random());
            break;
        case 3:
            input.resize(at);
            break;
        case 4:
            input.insert(input.begin() + at, 1 + random() % 64, uint8_t(random()));
            break;
        default: {
            // Repeat a piece, as a duplicated datagram or message would.
            const size_t length = input.empty() ? 0 : random() % (input.size() - at + 1);
            const std::vector<uint8_t> piece(input.begin() + at, input.begin() + at + length);
            input.insert(input.begin() + random() % (input.size() + 1), piece.begin(), piece.end());
            break;
        }
        }
    }
    return input;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const long maxRuns = 1000000;
    const std::vector<std::vector<uint8_t>> seeds = fuzzSeeds();
    // The time counts from here: making the seeds may take a while.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::mt19937 random(12345);
    long runs = 0;
    for (const std::vector<uint8_t> &seed : seeds) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
    }
    while (runs < maxRuns && std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> input = mutate(seeds[random() % seeds.size()], random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("%ld inputs, no crash\n", runs);
    return 0;
}
