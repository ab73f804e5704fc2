// The output's ticks while the Textures dock loads media. A 1080p video plays
// on a full-picture quad of a 1920x1080 picture, ticked 50 times a second
// through the GUI thread's event loop as the program's timer does. Half a
// second in, Load... adds two 6000x4000 stills; once their tiles are ready
// one of them is picked, and the run ends half a second after that pick
// reached the brush. The baseline ticks the same video for as long without
// loading anything. Each reports the longest time between two ticks (the
// benchmark's time) and the most ticks missed in a row; the goal is at most
// two missed in a row.

#include "app/app.h"
#include "globaltime.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "ratioreporter.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const int Width = 1920;
const int Height = 1080;
const std::chrono::milliseconds Tick(20);
const std::chrono::milliseconds Settle(500);
// A run that loads gives up after this long.
const std::chrono::seconds Limit(60);

QOpenGLFunctions_2_1 *gl = nullptr;
QString movie;
QStringList stills;

// The Textures dock, answering Load... with the two stills.
class LoadingPanel : public TextureWidget
{
protected:
    QStringList askOpenFileNames(const QString &) override { return stills; }
    void warn(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

// What the panel is doing, tick by tick: nothing yet, loading, picking, done.
class Loading
{
public:
    // The dock is there before the ticks start, as in the program.
    explicit Loading(bool on)
        : mOn(on)
        , mPanel(on ? std::make_unique<LoadingPanel>() : nullptr)
    {
    }

    // Moves on at the tick's time since the start; false once the run is over.
    bool step(Clock::duration elapsed)
    {
        if (!mOn)
            return elapsed < mBaselineLength;
        if (elapsed > Limit)
            return false;
        if (!mLoaded && elapsed >= Settle) {
            mLoaded = true;
            mPanel->loadClicked();
        } else if (mLoaded && !mPicked && ready()) {
            mPicked = mPanel->tiles().value(0);
            mPanel->thumbSelected(mPicked);
        } else if (mPicked && !mPicked->isLoading() && mDone == Clock::duration::zero()) {
            mDone = elapsed;
        }
        return mDone == Clock::duration::zero() || elapsed < mDone + Settle;
    }
    bool finished() const { return !mOn || mDone != Clock::duration::zero(); }
    Clock::duration length() const { return mDone + Settle; }
    // How long the baseline ticks: as long as the loading run took.
    static void setBaselineLength(Clock::duration length) { mBaselineLength = length; }

private:
    bool ready() const
    {
        const QList<TextureThumbnail *> tiles = mPanel->tiles();
        return tiles.size() == stills.size()
            && std::none_of(tiles.begin(), tiles.end(), [](TextureThumbnail *tile) { return tile->isLoading(); });
    }

    const bool mOn;
    std::unique_ptr<LoadingPanel> mPanel;
    bool mLoaded = false;
    TextureThumbnail *mPicked = nullptr;
    Clock::duration mDone = Clock::duration::zero();
    static Clock::duration mBaselineLength;
};

Clock::duration Loading::mBaselineLength = std::chrono::seconds(5);

void ticks(benchmark::State &state)
{
    const bool loading = state.range(0) != 0;
    QOpenGLFramebufferObject target(Width, Height);
    TextureVideo video(movie);
    video.addUse(1);
    // The first ticks make the texture's storage and start its reader: not measured.
    target.bind();
    for (int tick = 0; tick < 10; ++tick) {
        video.update(tick, false);
        VideoBench::drawWholePicture(gl, video);
        gl->glFinish();
    }
    int missedInARow = 0;
    for (auto _ : state) {
        Loading load(loading);
        const Clock::time_point start = Clock::now();
        Clock::time_point due = start;
        Clock::time_point last = start;
        Clock::duration longest = Clock::duration::zero();
        for (;;) {
            std::this_thread::sleep_until(due);
            const Clock::time_point now = Clock::now();
            // A tick the GUI thread could not start in time is missed.
            missedInARow = std::max(missedInARow, int((now - due) / Tick));
            longest = std::max(longest, now - last);
            last = now;
            due += Tick * (1 + (now - due) / Tick);
            QCoreApplication::processEvents();
            if (!load.step(now - start))
                break;
            target.bind();
            gl->glViewport(0, 0, Width, Height);
            const qint64 time = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            setGlobalTime(time);
            video.update(time, false);
            VideoBench::drawWholePicture(gl, video);
            gl->glFinish();
        }
        if (!load.finished()) {
            state.SkipWithError("the stills did not load in time");
            return;
        }
        if (loading)
            Loading::setBaselineLength(load.length());
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
    }
    state.counters["missed in a row"] = missedInARow;
}

BENCHMARK(ticks)->ArgName("loading")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.startWithFilm(movie, Width, Height, 30, 4);
    if (!gl)
        return 1;
    for (const QString name : {"first.png", "second.png"})
        stills << bench.media().make(name, {"-f", "lavfi", "-i", "testsrc2=s=6000x4000", "-frames:v", "1"});
    if (stills.contains(QString()))
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "longest time between ticks", "ms",
                           {{"ticks/loading:1/iterations:3/manual_time", "ticks/loading:0/iterations:3/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
