// Eight 1080p30 H.264 videos playing on eight quads of a 1920x1080 picture,
// against eight bare FFmpeg decoders paced at the same 30 pictures a second,
// each on a thread of its own. The textures' clock follows the wall clock and
// the picture is drawn 60 times a second, the textures updated on the thread
// pool's side (AsyncTextures): each reports the different pictures it showed
// a second, the decoders the pictures they decoded in time, with the share
// of the machine's cores the process used meanwhile. Printed as pictures a
// second of one video beside the baseline's, with the ratio.

#include "app/app.h"
#include "baredecoder.h"
#include "globaltime.h"
#include "ratioreporter.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int Width = 1920;
const int Height = 1080;
const int Rate = 30;
const int TickRate = 60;
const int Videos = 8;
// How long each run plays.
const std::chrono::seconds Session(3);

QOpenGLFunctions_2_1 *gl = nullptr;
QString movie;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Video i's quad: a 4 by 2 grid over the picture.
void drawQuad(Texture &texture, int i)
{
    const float x = -1.0f + 0.5f * float(i % 4);
    const float y = -1.0f + 1.0f * float(i / 4);
    texture.bind();
    gl->glBegin(GL_QUADS);
    gl->glTexCoord2f(0, 0);
    gl->glVertex2f(x, y);
    gl->glTexCoord2f(1, 0);
    gl->glVertex2f(x + 0.5f, y);
    gl->glTexCoord2f(1, 1);
    gl->glVertex2f(x + 0.5f, y + 1.0f);
    gl->glTexCoord2f(0, 1);
    gl->glVertex2f(x, y + 1.0f);
    gl->glEnd();
    texture.release();
}

// One run's figures: the time a picture of one video took (the benchmark's
// manual time, so its rate is pictures a second) and the cores used.
void report(benchmark::State &state, int pictures, double wallSeconds, double cpuSeconds)
{
    const double perVideo = double(pictures) / Videos;
    state.SetIterationTime(perVideo > 0 ? wallSeconds / perVideo : wallSeconds);
    state.counters["cores"] = cpuSeconds / wallSeconds;
}

void eightPlayingVideos(benchmark::State &state)
{
    QOpenGLFramebufferObject target(Width, Height);
    target.bind();
    gl->glViewport(0, 0, Width, Height);
    setGlobalTime(0);
    std::vector<std::unique_ptr<TextureVideo>> textures;
    for (int i = 0; i < Videos; ++i) {
        textures.push_back(std::make_unique<TextureVideo>(movie));
        textures.back()->addUse(1);
        drawQuad(*textures.back(), i);
    }
    const Clock::time_point origin = Clock::now();
    qint64 skipped = 0;
    int ticks = 0;
    for (auto _ : state) {
        std::vector<double> shown(Videos, -1.0);
        int pictures = 0;
        const Clock::time_point start = Clock::now();
        const double cpuStart = processSeconds();
        for (int tick = 0; Clock::now() - start < Session; ++tick, ++ticks) {
            std::this_thread::sleep_until(start + tick * std::chrono::microseconds(1000000 / TickRate));
            const qint64 now =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
            setGlobalTime(now);
            for (int i = 0; i < Videos; ++i) {
                TextureVideo &texture = *textures[size_t(i)];
                texture.update(now, true);
                if (texture.shownStart() != shown[size_t(i)]) {
                    shown[size_t(i)] = texture.shownStart();
                    ++pictures;
                }
                drawQuad(texture, i);
            }
            gl->glFinish();
        }
        report(state, pictures, std::chrono::duration<double>(Clock::now() - start).count(),
               processSeconds() - cpuStart);
    }
    for (const auto &texture : textures)
        skipped += texture->skipCount();
    state.counters["skipped"] = double(skipped);
    state.counters["ticks/s"] = ticks / (double(state.iterations()) * double(Session.count()));
}

// A bare decoder on its own thread, decoding each picture when its time comes.
void pacedDecoder(BareDecoder &decoder, Clock::time_point start, std::atomic<int> &pictures)
{
    for (int k = 0;; ++k) {
        const Clock::time_point due = start + k * std::chrono::microseconds(1000000 / Rate);
        if (due - start >= Session)
            return;
        std::this_thread::sleep_until(due);
        decoder.nextPicture();
        if (Clock::now() - start < Session)
            ++pictures;
    }
}

void eightPacedBareDecoders(benchmark::State &state)
{
    std::vector<std::unique_ptr<BareDecoder>> decoders;
    for (int i = 0; i < Videos; ++i)
        decoders.push_back(std::make_unique<BareDecoder>(movie));
    for (auto _ : state) {
        std::atomic<int> pictures{0};
        const Clock::time_point start = Clock::now();
        const double cpuStart = processSeconds();
        std::vector<std::thread> threads;
        for (auto &decoder : decoders)
            threads.emplace_back(pacedDecoder, std::ref(*decoder), start, std::ref(pictures));
        for (std::thread &thread : threads)
            thread.join();
        report(state, pictures, std::chrono::duration<double>(Clock::now() - start).count(),
               processSeconds() - cpuStart);
    }
}

BENCHMARK(eightPlayingVideos)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(eightPacedBareDecoders)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.start();
    if (!gl)
        return 1;
    movie = bench.h264Film("movie.mp4", Width, Height, Rate, 2);
    if (movie.isEmpty())
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::PerSecond, "1080p30 H.264, one video of eight", "pictures/s",
                           {{"eightPlayingVideos/iterations:2/manual_time",
                             "eightPacedBareDecoders/iterations:2/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
