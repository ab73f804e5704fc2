// Conversion and scaling of 1080p frames, beside a plain copy of the source
// frame as the floor.
#include "frames/imagescaler.h"
#include "frames/streamformat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A busy byte pattern: i times 7 plus one more every 4096 bytes, taken modulo 256. For example,
// byte 4097 gets 28679 + 1 = 28680, which stores as 8.
std::vector<uint8_t> pictureBytes(const Format &format)
{
    std::vector<uint8_t> bytes(frameByteSize(format));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 4096);
    return bytes;
}

// The capture supplies the source and destination formats, and the scaler sizes the output buffer.
// Throughput counts source bytes, so the 720p-to-1080p case is credited with the smaller input.
void convertFrames(benchmark::State &state, Format source, Format dest)
{
    const std::vector<uint8_t> in = pictureBytes(source);
    ImageScaler scaler(source, dest);
    std::vector<uint8_t> out(scaler.outputByteSize());
    for (auto _ : state) {
        scaler.convertAndScale(in.data(), out.data());
        // Keeps the compiler from discarding the written frame.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void copyFrame(benchmark::State &state)
{
    // The same 1080p RGB source the conversions read, copied unchanged: no conversion can beat
    // this rate.
    const std::vector<uint8_t> in = pictureBytes({1920, 1080, DVX_FORMAT_RGB, 0});
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

} // namespace

BENCHMARK(copyFrame)->Name("floor: memcpy 1080p RGB");
// The case name after the function labels each source and destination format pair in the report.
BENCHMARK_CAPTURE(convertFrames, RGB_to_RGBX_1080p, Format{1920, 1080, 1, 0}, Format{1920, 1080, 2, 0});
BENCHMARK_CAPTURE(convertFrames, RGB565_to_RGB_1080p, Format{1920, 1080, 0, 0}, Format{1920, 1080, 1, 0});
BENCHMARK_CAPTURE(convertFrames, RGBX_to_RGB565_1080p, Format{1920, 1080, 2, 0}, Format{1920, 1080, 0, 0});
BENCHMARK_CAPTURE(convertFrames, halve_RGBX_1080p_to_540p, Format{1920, 1080, 2, 0}, Format{960, 540, 2, 0});
BENCHMARK_CAPTURE(convertFrames, area_RGB_1080p_to_720p, Format{1920, 1080, 1, 0}, Format{1280, 720, 1, 0});
BENCHMARK_CAPTURE(convertFrames, bilinear_RGB_720p_to_1080p, Format{1280, 720, 1, 0}, Format{1920, 1080, 1, 0});

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Adds a line naming the floor to the report's context header.
    benchmark::AddCustomContext("compares against", "memcpy of one 1080p RGB frame");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
