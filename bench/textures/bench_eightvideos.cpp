// Eight different 1080p30 H.264 films playing on eight quads of one layer in
// the program's own output window (1920x1080 on the display), against eight
// bare FFmpeg decoders that turn each picture into RGBA rows as a texture
// does, paced at the same 30 pictures a second, each on a thread of its own.
//
// The program's side goes the way of its ticks: every 20 ms (the default
// tick) the textures in use are updated as the frame driver updates them
// (async:0, the tick waits for the picture of its time, or with
// "AsyncTextures", async:1), then the output window renders: the layer
// redraws its quads when a video's picture changed, the picture is composed,
// drawn on the window and shown. The layer panel's thumbnail of the layer is
// asked for four times a second, as the panel asks. With load:1, as many busy
// processes as the cores this process may run on (its taskset mask) run
// beside both.
//
// Each reports the different pictures it showed a second, the decoders the
// pictures they decoded and converted in time, with the share of the
// machine's cores the process used meanwhile ("cores") and, of those, the
// cores of the OpenGL driver's own threads ("driver": llvmpipe draws on the
// processor what a graphics card would draw); the program also its longest
// gap between two ticks, in ticks ("gap"), and how often it composed and
// showed the picture ("draws/s"). Printed as pictures a second of one video
// beside the baseline's, with the ratio, then the cores beside the
// baseline's, with and without the driver's threads.

#include "baredecoder.h"
#include "busyload.h"
#include "outputlayer.h"
#include "outputtick.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsviewport.h"
#include "ratioreporter.h"
#include "videobench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const int Width = 1920;
const int Height = 1080;
const int Rate = 30;
const int Videos = 8;
// The program's default tick.
const std::chrono::milliseconds Tick(20);
// How often the layer panel asks for a thumbnail, and its size.
const std::chrono::milliseconds ThumbnailInterval(250);
const QSize ThumbnailSize(60, 60);
// How long each run plays, and how long each film lasts.
const std::chrono::seconds Session(3);
const std::chrono::seconds Warmup(1);
const int FilmSeconds = 3;

QStringList films;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The CPU seconds the OpenGL driver's threads (llvmpipe's) have used.
double driverSeconds()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("llvmpipe")
            || !stat.open(QIODevice::ReadOnly))
            continue;
        // utime and stime follow the parenthesised name, as fields 14 and 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// What the runs of a benchmark took: each run's time a picture of one video
// took (the benchmark's manual time, so its rate is pictures a second), and
// over all runs the cores used, and those of the driver's threads.
class Runs
{
public:
    explicit Runs(benchmark::State &state)
        : mState(state)
    {
    }
    ~Runs()
    {
        mState.counters["cores"] = mCpu / mWall;
        mState.counters["driver"] = mDriver / mWall;
    }
    Runs(const Runs &) = delete;
    Runs &operator=(const Runs &) = delete;

    void start()
    {
        mStart = Clock::now();
        mCpuStart = processSeconds();
        mDriverStart = driverSeconds();
    }
    bool playing() const { return Clock::now() - mStart < Session; }
    Clock::time_point started() const { return mStart; }
    // Ends a run that showed the pictures.
    void end(int pictures)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - mStart).count();
        const double perVideo = double(pictures) / Videos;
        mState.SetIterationTime(perVideo > 0 ? seconds / perVideo : seconds);
        mCpu += processSeconds() - mCpuStart;
        mDriver += driverSeconds() - mDriverStart;
        mWall += seconds;
    }
    double wall() const { return mWall; }

private:
    benchmark::State &mState;
    Clock::time_point mStart;
    double mCpuStart = 0;
    double mDriverStart = 0;
    double mCpu = 0;
    double mDriver = 0;
    double mWall = 0;
};

// Takes the layer's thumbnails as the layer panel does.
class ThumbnailReceiver : public QObject
{
    Q_OBJECT

public:
    bool mWaiting = false;

public slots:
    void layerThumbnail(QUuid, QImage) { mWaiting = false; }
};

// The program's output window, full size, with one layer of eight video
// quads on a 4 by 2 grid over the picture.
class Show
{
public:
    Show()
        : mOutput(Width, Height)
        , mTick(mOutput.output())
    {
        if (!mOutput.ready())
            return;
        for (int i = 0; i < Videos; ++i)
            mTick.addFilm(mOutput, films.at(i), OutputLayer::gridCell(i));
    }

    bool ready() const { return mOutput.ready(); }
    // One tick at that time: the textures, then the output. Returns the
    // videos whose shown picture changed.
    int tick(qint64 now, bool async) { return mTick.tick(now, async); }
    void askThumbnail()
    {
        if (mThumbnails.mWaiting)
            return;
        mThumbnails.mWaiting = true;
        mOutput.layer().requestImage(ThumbnailSize, &mThumbnails, "layerThumbnail");
    }
    int compositions() const { return mOutput.viewport()->compositions(); }
    int skipped() const { return mTick.skipped(); }

private:
    OutputLayer mOutput;
    OutputTick mTick;
    ThumbnailReceiver mThumbnails;
};

void eightPlayingVideos(benchmark::State &state)
{
    Show show;
    if (!show.ready()) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    const bool async = state.range(0) != 0;
    const BusyLoad load(state.range(1) != 0);
    const Clock::time_point origin = Clock::now();
    auto sinceOrigin = [origin](Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - origin).count();
    };
    // The first ticks build the drawing programs and the textures' storage: not part of a run.
    while (Clock::now() - origin < Warmup) {
        std::this_thread::sleep_for(Tick);
        show.tick(sinceOrigin(Clock::now()), async);
    }
    const int compositionsBefore = show.compositions();
    Clock::duration longestGap{};
    Runs runs(state);
    for (auto _ : state) {
        int pictures = 0;
        runs.start();
        const Clock::time_point start = runs.started();
        Clock::time_point lastTick = start;
        Clock::time_point lastThumbnail = start;
        for (int tick = 0; runs.playing(); ++tick) {
            std::this_thread::sleep_until(start + tick * Tick);
            const Clock::time_point now = Clock::now();
            if (tick > 0)
                longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            if (now - lastThumbnail >= ThumbnailInterval) {
                show.askThumbnail();
                lastThumbnail = now;
            }
            pictures += show.tick(sinceOrigin(now), async);
        }
        runs.end(pictures);
    }
    state.counters["skipped"] = double(show.skipped());
    state.counters["draws/s"] = (show.compositions() - compositionsBefore) / runs.wall();
    state.counters["gap"] = std::chrono::duration<double>(longestGap) / Tick;
}

// A bare decoder on its own thread, decoding and converting each picture when its time comes.
void pacedDecoder(BareDecoder &decoder, Clock::time_point start, std::atomic<int> &pictures)
{
    for (int k = 0;; ++k) {
        const Clock::time_point due = start + k * std::chrono::microseconds(1000000 / Rate);
        if (due - start >= Session)
            return;
        std::this_thread::sleep_until(due);
        decoder.nextRgbaPicture();
        if (Clock::now() - start < Session)
            ++pictures;
    }
}

void eightPacedBareDecoders(benchmark::State &state)
{
    std::vector<std::unique_ptr<BareDecoder>> decoders;
    for (int i = 0; i < Videos; ++i)
        decoders.push_back(std::make_unique<BareDecoder>(films.at(i)));
    const BusyLoad load(state.range(0) != 0);
    Runs runs(state);
    for (auto _ : state) {
        std::atomic<int> pictures{0};
        runs.start();
        std::vector<std::thread> threads;
        for (auto &decoder : decoders)
            threads.emplace_back(pacedDecoder, std::ref(*decoder), runs.started(), std::ref(pictures));
        for (std::thread &thread : threads)
            thread.join();
        runs.end(pictures);
    }
}

BENCHMARK(eightPlayingVideos)
    ->ArgNames({"async", "load"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(eightPacedBareDecoders)
    ->ArgName("load")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The pictures a second beside the baseline's, then the cores too: all the
// process's, and without the driver's threads. Then each row against the
// goals (0.95 of the floor's pictures at 2.5 times its cores at most) and its
// floor: bare decoders that fell below their pace make any ratio flatter the
// program, so such a row is marked as saying nothing.
class CoresReporter : public RatioReporter
{
public:
    CoresReporter(Pairs pairs)
        : RatioReporter(RatioReporter::Figure::PerSecond, "1080p30 H.264, one video of eight", "pictures/s", pairs)
        , mPairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto cores = run.counters.find("cores");
            const auto driver = run.counters.find("driver");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.error_occurred || cores == run.counters.end() || driver == run.counters.end()
                || (run.run_type != Run::RT_Iteration && !median) || seconds <= 0)
                continue;
            mFigures[run.run_name.str()] = {cores->second.value, driver->second.value, 1 / seconds};
        }
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        std::printf("\n%-48s %6s %7s   %-46s %6s   %s\n", "cores", "all", "driver", "baseline", "cores",
                    "ratio (without the driver's threads)");
        for (const auto &pair : mPairs) {
            const auto measured = mFigures.find(pair.first);
            const auto baseline = mFigures.find(pair.second);
            if (measured == mFigures.end() || baseline == mFigures.end() || baseline->second.cores <= 0)
                continue;
            const double all = measured->second.cores;
            const double driver = measured->second.driver;
            const double bare = baseline->second.cores;
            std::printf("%-48s %6.2f %7.2f   %-46s %6.2f   %.2fx (%.2fx)\n", pair.first.c_str(), all, driver,
                        pair.second.c_str(), bare, all / bare, (all - driver) / bare);
        }
        std::printf("\ngoals, on the %d cores of this process's mask: at least %.2fx the floor's pictures a second "
                    "at %.1fx its cores at most; the floor is the bare decoders' %d pictures a second\n",
                    coresOfMask(), RateGoal, CoresGoal, Rate);
        for (const auto &pair : mPairs) {
            const auto measured = mFigures.find(pair.first);
            const auto baseline = mFigures.find(pair.second);
            if (measured == mFigures.end() || baseline == mFigures.end() || baseline->second.cores <= 0)
                continue;
            const double rate = measured->second.rate / baseline->second.rate;
            const double cores = measured->second.cores / baseline->second.cores;
            const double floor = baseline->second.rate;
            const char *verdict = floor < FloorShare * Rate ? "FLOOR FELL: says nothing"
                : rate >= RateGoal && cores <= CoresGoal    ? "met"
                                                            : "missed";
            std::printf("%-48s %.2fx at %.2fx; floor %5.1f pictures/s: %s\n", pair.first.c_str(), rate, cores, floor,
                        verdict);
        }
    }

private:
    static constexpr double RateGoal = 0.95;
    static constexpr double CoresGoal = 2.5;
    // The share of its pace below which the floor has fallen.
    static constexpr double FloorShare = 0.95;

    struct Figures
    {
        double cores;
        double driver;
        double rate;
    };
    Pairs mPairs;
    std::map<std::string, Figures> mFigures;
};

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    if (!bench.start())
        return 1;
    for (int i = 0; i < Videos; ++i) {
        films << bench.h264Film(QStringLiteral("movie%1.mp4").arg(i), Width, Height, Rate, FilmSeconds, 45 * i);
        if (films.last().isEmpty())
            return 1;
    }
    benchmark::Initialize(&argc, argv);
    CoresReporter reporter({{"eightPlayingVideos/async:0/load:0/iterations:2/manual_time",
                             "eightPacedBareDecoders/load:0/iterations:2/manual_time"},
                            {"eightPlayingVideos/async:1/load:0/iterations:2/manual_time",
                             "eightPacedBareDecoders/load:0/iterations:2/manual_time"},
                            {"eightPlayingVideos/async:0/load:1/iterations:2/manual_time",
                             "eightPacedBareDecoders/load:1/iterations:2/manual_time"},
                            {"eightPlayingVideos/async:1/load:1/iterations:2/manual_time",
                             "eightPacedBareDecoders/load:1/iterations:2/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

#include "bench_eightvideos.moc"
