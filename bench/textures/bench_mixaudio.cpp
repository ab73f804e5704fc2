// Mixing a video's sound as the audio output asks for it: 10 ms requests of
// stereo over a full list of five seconds of decoded blocks, against a plain
// multiply-add of the same samples from one contiguous run, with the same
// loop (the least any mix must do). The mix also counts the allocations made
// during its calls, which must stay 0: the output's thread runs in real time.

#include "ratioreporter.h"
#include "textures/audiobufferlist.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> allocations{0};

const int Channels = 2;
const int RequestCount = 480;
const int BlockCount = 1024;

struct Output
{
    Output()
        : samples(Channels, std::vector<float>(RequestCount, 0.0f))
    {
        for (std::vector<float> &channel : samples)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> samples;
    std::vector<float *> pointers;
};

void fill(AudioBufferList &list, qint64 length)
{
    for (qint64 start = 0; start + BlockCount <= AudioBufferList::KeptSamples; start += BlockCount) {
        AudioBuffer block;
        block.start = start;
        block.count = BlockCount;
        block.channels = Channels;
        block.samples.assign(size_t(BlockCount * Channels), 0.25f);
        list.add(std::move(block), length);
    }
}

void mixAudio(benchmark::State &state)
{
    const qint64 length = 60 * AudioBufferList::SampleRate;
    AudioBufferList list;
    fill(list, length);
    Output output;
    AudioRequest request;
    request.count = RequestCount;
    request.channels = Channels;
    request.buffers = output.pointers.data();
    list.mix(AudioRequest(), 0, length, 1.0f);
    long allocated = 0;
    qint64 start = 0;
    for (auto _ : state) {
        request.start = start;
        const long before = allocations.load(std::memory_order_relaxed);
        list.mix(request, 0, length, 0.5f);
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(output.pointers.data());
        start = (start + RequestCount) % (AudioBufferList::KeptSamples - RequestCount);
    }
    state.counters["allocations"] = double(allocated);
    if (allocated != 0)
        state.SkipWithError("mixAudio allocated");
}

void plainSum(benchmark::State &state)
{
    std::vector<float> source(size_t(AudioBufferList::KeptSamples * Channels), 0.25f);
    Output output;
    qint64 start = 0;
    for (auto _ : state) {
        for (int c = 0; c < Channels; ++c) {
            const float *in = source.data() + c * AudioBufferList::KeptSamples + start;
            AudioBufferList::multiplyAdd(output.pointers[size_t(c)], in, RequestCount, 0.5f);
        }
        benchmark::DoNotOptimize(output.pointers.data());
        start = (start + RequestCount) % (AudioBufferList::KeptSamples - RequestCount);
    }
}

} // namespace

void *operator new(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, size_t) noexcept
{
    std::free(memory);
}

BENCHMARK(mixAudio);
BENCHMARK(plainSum);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Microseconds, "10 ms of stereo", "us", {{"mixAudio", "plainSum"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
