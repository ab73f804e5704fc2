// The output's longest gap between two ticks while media files arrive:
// twelve 24-megapixel camera photos (6000x4000 JPEG) and eight 1080p H.264
// films opened at once by the file service, as the texture library opens a
// folder of them (each hashed, with a thumbnail), their storage and first
// pictures made on the OpenGL thread, against the same output ticking with
// nothing arriving, over as long. The output is the program's own window at
// 960x540 with a small film playing over the whole picture, so that it
// composes and shows a new picture 25 times a second; it ticks every 20 ms
// (the default tick), updating the textures of the tick as the frame driver
// does. With load:1, as many busy processes as the cores this process may
// run on run beside both.
//
// Each run's time is its longest gap (ms), printed as the mean of the runs
// beside the baseline's, with the ratio; the counter "gap" is the longest of
// all runs in ticks, "arrival" how long the files took to arrive (s, mean).

#include "app/files/fileservice.h"
#include "app/opengl/openglworker.h"
#include "busyload.h"
#include "outputlayer.h"
#include "outputtick.h"
#include "ratioreporter.h"
#include "textures/textureloader.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::chrono::milliseconds Tick(20);
const int Photos = 12;
const int Films = 8;
// The baseline's runs: as long as arrivals take on an idle machine and more.
const std::chrono::seconds BaselineSession(4);

QString photo;
QStringList films;
QString shown;

// The program's output with the small film over the whole picture.
class Show
{
public:
    Show()
        : mOutput(960, 540)
    {
        if (!mOutput.ready())
            return;
        auto film = QSharedPointer<TextureVideo>::create(shown);
        mOutput.addQuad(film, QRectF(0, 0, 1, 1));
        OpenGLWorker::start(QOpenGLContext::currentContext());
    }
    ~Show() { OpenGLWorker::stop(); }
    Show(const Show &) = delete;
    Show &operator=(const Show &) = delete;

    bool ready() const { return mOutput.ready() && OpenGLWorker::isRunning(); }
    // One tick at that time: the textures, then the output.
    void tick(qint64 now) { mTick.tick(now, false); }

private:
    OutputLayer mOutput;
    OutputTick mTick{mOutput.output()};
};

// Ticks until done says so; returns the longest gap between two ticks.
template<typename Done>
Clock::duration tickUntil(Show &show, Done done)
{
    const Clock::time_point start = Clock::now();
    Clock::time_point lastTick = start;
    Clock::duration longest{};
    for (int tick = 0; !done(Clock::now() - start); ++tick) {
        std::this_thread::sleep_until(start + tick * Tick);
        const Clock::time_point now = Clock::now();
        if (tick > 0)
            longest = std::max(longest, now - lastTick);
        lastTick = now;
        show.tick(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    }
    return longest;
}

// Each run's longest gap, and the longest of all in ticks.
class Gaps
{
public:
    explicit Gaps(benchmark::State &state)
        : mState(state)
    {
    }
    ~Gaps() { mState.counters["gap"] = mLongest / std::chrono::duration<double>(Tick).count(); }
    Gaps(const Gaps &) = delete;
    Gaps &operator=(const Gaps &) = delete;

    void add(Clock::duration longest)
    {
        const double seconds = std::chrono::duration<double>(longest).count();
        mState.SetIterationTime(seconds);
        mLongest = std::max(mLongest, seconds);
    }

private:
    benchmark::State &mState;
    double mLongest = 0;
};

void outputWhileMediaArrive(benchmark::State &state)
{
    Show show;
    if (!show.ready()) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    const BusyLoad load(state.range(0) != 0);
    Gaps gaps(state);
    double arrival = 0;
    for (auto _ : state) {
        QObject asker;
        std::vector<TextureLoader::Loaded> arrived;
        QStringList files;
        for (int i = 0; i < Photos; ++i)
            files << photo;
        files << films;
        for (const QString &file : qAsConst(files))
            FileService::ask<TextureLoader::Loaded>(
                &asker, file, FileService::Urgency::User, TextureLoader::opening(file, 1.0, true, 60),
                [&arrived](const TextureLoader::Loaded &loaded) { arrived.push_back(loaded); });
        Clock::duration took{};
        gaps.add(tickUntil(show, [&arrived, &took, &files](Clock::duration since) {
            took = since;
            return arrived.size() == size_t(files.size());
        }));
        arrival += std::chrono::duration<double>(took).count();
        // The textures go on the GUI thread, as the library drops them.
        arrived.clear();
        QCoreApplication::processEvents();
    }
    state.counters["arrival"] = arrival / double(state.iterations());
}

void outputAlone(benchmark::State &state)
{
    Show show;
    if (!show.ready()) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    const BusyLoad load(state.range(0) != 0);
    Gaps gaps(state);
    for (auto _ : state)
        gaps.add(tickUntil(show, [](Clock::duration played) { return played >= BaselineSession; }));
}

BENCHMARK(outputWhileMediaArrive)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(outputAlone)->ArgName("load")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    if (!bench.start())
        return 1;
    photo = bench.media().make(QStringLiteral("photo.jpg"),
                               {"-f", "lavfi", "-i", "testsrc2=s=6000x4000", "-frames:v", "1"});
    shown = bench.h264Film(QStringLiteral("shown.mp4"), 640, 360, 25, 4);
    for (int i = 0; i < Films; ++i)
        films << bench.h264Film(QStringLiteral("film%1.mp4").arg(i), 1920, 1080, 30, 2, 45 * i);
    if (photo.isEmpty() || shown.isEmpty() || films.contains(QString()))
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        RatioReporter::Figure::Milliseconds, "longest output gap", "ms",
        {{"outputWhileMediaArrive/load:0/iterations:3/manual_time", "outputAlone/load:0/iterations:3/manual_time"},
         {"outputWhileMediaArrive/load:1/iterations:3/manual_time", "outputAlone/load:1/iterations:3/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
