// 1080p RGBA frames sent and received through the texture-sharing layer, in
// frames per second, beside a bare memcpy of the same bytes. Run by hand:
// build/bin/bench_plugins_textureshare.
#include "ratioreporter.h"
#include "textureshare.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;
constexpr std::size_t frameBytes = std::size_t(width) * height * 4;

void BM_memcpy(benchmark::State &state)
{
    std::vector<std::uint8_t> from(frameBytes, 7);
    std::vector<std::uint8_t> to(frameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// One frame written by the sender and copied out by a receiver.
void BM_sendAndReceive(benchmark::State &state)
{
    share::ShareSender sender;
    if (!sender.create("Benchmark", width, height)) {
        state.SkipWithError("no sender");
        return;
    }
    share::ShareReceiver receiver;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    receiver.open("Benchmark", w, h);
    std::vector<std::uint8_t> frame(frameBytes, 7);
    std::vector<std::uint8_t> received;
    for (auto _ : state) {
        sender.sendPixels(frame.data(), width * 4);
        if (!receiver.receivePixels(received, w, h)) {
            state.SkipWithError("nothing received");
            return;
        }
        benchmark::DoNotOptimize(received.data());
    }
}

} // namespace

BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sendAndReceive)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const std::string directory = "qnk-bench-share-" + std::to_string(::getpid());
    ::setenv("QUENWICK_SHARE_DIRECTORY", directory.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::PerSecond, "1080p RGBA frames", "frames/s",
                           {{"BM_sendAndReceive", "BM_memcpy"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    share::ShareDirectory::removeAll();
    return 0;
}
