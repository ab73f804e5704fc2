// Eight 1080p30 H.264 videos playing on eight quads of a 1920x1080 picture,
// against eight bare FFmpeg decoders paced at the same 30 pictures a second,
// each on a thread of its own. The textures' clock follows the wall clock and
// the tick comes 60 times a second; as in the program, the picture is drawn
// again only when a video's picture changed. The textures are updated as the
// program does by default (async:0, the tick waits for the picture of its
// time) or with "AsyncTextures" (async:1). With load:1, as many busy
// processes as cores run beside both. Each reports the different pictures it
// showed a second, the decoders the pictures they decoded in time, with the
// share of the machine's cores the process used meanwhile ("cores") and, of
// those, the cores of the OpenGL driver's own threads ("driver": llvmpipe
// draws on the processor what a graphics card would draw). Printed as
// pictures a second of one video beside the baseline's, with the ratio.

#include "app/app.h"
#include "baredecoder.h"
#include "globaltime.h"
#include "ratioreporter.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// As many busy processes as cores while it lives, or none.
class BusyLoad
{
public:
    explicit BusyLoad(bool on)
    {
        for (int i = 0; on && i < QThread::idealThreadCount(); ++i) {
            // A shell of its own, so that the busy process shares no memory
            // with this one.
            const pid_t child = fork();
            if (child == 0) {
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char *>(nullptr));
                _exit(1);
            }
            if (child > 0)
                mChildren.push_back(child);
        }
    }
    ~BusyLoad()
    {
        for (pid_t child : mChildren) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

private:
    std::vector<pid_t> mChildren;
};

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

// What the runs of a benchmark took: each run's time a picture of one video
// took (the benchmark's manual time, so its rate is pictures a second), and
// over all runs the cores used.
class Runs
{
public:
    explicit Runs(benchmark::State &state)
        : mState(state)
    {
    }
    ~Runs() { mState.counters["cores"] = mCpu / mWall; }
    Runs(const Runs &) = delete;
    Runs &operator=(const Runs &) = delete;

    void start()
    {
        mStart = Clock::now();
        mCpuStart = processSeconds();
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
        mWall += seconds;
    }
    double wall() const { return mWall; }

private:
    benchmark::State &mState;
    Clock::time_point mStart;
    double mCpuStart = 0;
    double mCpu = 0;
    double mWall = 0;
};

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
    const bool async = state.range(0) != 0;
    const BusyLoad load(state.range(1) != 0);
    const Clock::time_point origin = Clock::now();
    qint64 skipped = 0;
    int draws = 0;
    double driver = 0;
    Runs runs(state);
    for (auto _ : state) {
        std::vector<double> shown(Videos, -1.0);
        int pictures = 0;
        runs.start();
        const Clock::time_point start = runs.started();
        const double driverStart = driverSeconds();
        for (int tick = 0; runs.playing(); ++tick) {
            std::this_thread::sleep_until(start + tick * std::chrono::microseconds(1000000 / TickRate));
            const qint64 now =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
            setGlobalTime(now);
            bool changed = false;
            for (int i = 0; i < Videos; ++i) {
                TextureVideo &texture = *textures[size_t(i)];
                texture.update(now, async);
                if (texture.shownStart() != shown[size_t(i)]) {
                    shown[size_t(i)] = texture.shownStart();
                    ++pictures;
                    changed = true;
                }
            }
            if (!changed)
                continue;
            for (int i = 0; i < Videos; ++i)
                drawQuad(*textures[size_t(i)], i);
            gl->glFinish();
            ++draws;
        }
        runs.end(pictures);
        driver += driverSeconds() - driverStart;
    }
    for (const auto &texture : textures)
        skipped += texture->skipCount();
    state.counters["skipped"] = double(skipped);
    state.counters["draws/s"] = draws / runs.wall();
    state.counters["driver"] = driver / runs.wall();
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

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.startWithFilm(movie, Width, Height, Rate, 2);
    if (!gl)
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::PerSecond, "1080p30 H.264, one video of eight", "pictures/s",
                           {{"eightPlayingVideos/async:0/load:0/iterations:2/manual_time",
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
