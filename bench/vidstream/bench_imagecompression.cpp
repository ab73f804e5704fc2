// JPEG compression and decompression of 1080p frames through ImageCompression
// beside the same TurboJPEG calls made directly: the wrapper should add
// nothing measurable.
#include "frames/imagecompression.h"
#include "frames/streamformat.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <vector>

namespace {

const Format frame{1920, 1080, DVX_FORMAT_RGB, 0};
constexpr int quality = 80;

// A smooth ramp, so JPEG has real detail to code. Red steps every 8 columns, green every 5 rows
// and blue every 12 along the diagonal. At the far corner (x 1919, y 1079) they reach 239, 215 and
// 249, so no channel wraps past 255.
std::vector<uint8_t> gradientFrame()
{
    std::vector<uint8_t> bytes(frameByteSize(frame));
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            uint8_t *p = &bytes[(size_t(y) * frame.width + x) * 3];
            p[0] = uint8_t(x / 8);
            p[1] = uint8_t(y / 5);
            p[2] = uint8_t((x + y) / 12);
        }
    return bytes;
}

void compressWrapper(benchmark::State &state)
{
    const std::vector<uint8_t> raw = gradientFrame();
    // The output buffer is as large as the raw frame, and the compressed frame is written into it
    // on every iteration.
    auto compressor = makeCompressor(frame, quality);
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(compressor->compress(raw.data(), out.data()));
}

void compressTurboJpeg(benchmark::State &state)
{
    const std::vector<uint8_t> raw = gradientFrame();
    // The JPEG buffer starts null with size 0, so tjCompress2 allocates it on the first call and
    // may grow it on later ones. It is freed once, after the loop, with tjFree.
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(tjCompress2(handle, raw.data(), frame.width, frame.width * 3, frame.height, TJPF_RGB,
                                             &jpeg, &size, TJSAMP_422, quality, 0));
    tjFree(jpeg);
    tjDestroy(handle);
}

// Compresses once through the wrapper and trims the buffer to the returned byte count. Both
// decompress benchmarks then read the same JPEG bytes.
std::vector<uint8_t> jpegFrame()
{
    const std::vector<uint8_t> raw = gradientFrame();
    auto compressor = makeCompressor(frame, quality);
    std::vector<uint8_t> out(raw.size());
    out.resize(compressor->compress(raw.data(), out.data()));
    return out;
}

void decompressWrapper(benchmark::State &state)
{
    const std::vector<uint8_t> jpeg = jpegFrame();
    auto decompressor = makeDecompressor(frame);
    std::vector<uint8_t> out(frameByteSize(frame));
    for (auto _ : state)
        benchmark::DoNotOptimize(decompressor->decompress(jpeg.data(), uint32_t(jpeg.size()), out.data()));
}

void decompressTurboJpeg(benchmark::State &state)
{
    const std::vector<uint8_t> jpeg = jpegFrame();
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> out(frameByteSize(frame));
    for (auto _ : state)
        benchmark::DoNotOptimize(tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), frame.width,
                                               frame.width * 3, frame.height, TJPF_RGB, TJFLAG_NOREALLOC));
    tjDestroy(handle);
}

} // namespace

// Each direct TurboJPEG run is registered before its wrapper twin, so the report shows each pair
// side by side.
BENCHMARK(compressTurboJpeg)->Name("TurboJPEG alone: compress 1080p RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(compressWrapper)->Name("ImageCompression: compress 1080p RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(decompressTurboJpeg)->Name("TurboJPEG alone: decompress 1080p RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(decompressWrapper)->Name("ImageCompression: decompress 1080p RGB")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("compares against", "tjCompress2 and tjDecompress2 called directly");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
