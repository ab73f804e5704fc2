// The output's rate beside the program's own work. A show of three different
// 1080p30 H.264 films on three quads of the program's output window
// (1920x1080), ticked every 20 ms as the frame driver ticks (each tick waits
// for the pictures of its time), plays alone (the baseline) and beside:
// - work:1, a conversion of a 1080p H.264 film into a DXT1 file (FAST) as
//   Convert... runs it, on the tasks' pool, started again as it ends;
// - work:2, the library's background work: hashes of 10 MiB files, asked of
//   the file service in the background, as many at once as it lets run.
// Each reports the different pictures it showed a second of one film, the
// holds (more than 0.3 s without a new picture on the output) and the longest
// gap between two ticks ("gap", in ticks), and what the work did a second
// ("work/s": pictures converted, or files hashed). Printed as the show's rate
// beside the work against its rate alone; the goal is 0.9 at least.

#include "app/app.h"
#include "app/files/fileservice.h"
#include "app/pooltask.h"
#include "outputlayer.h"
#include "outputtick.h"
#include "ratioreporter.h"
#include "textures/video/videoconvert.h"
#include "videobench.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int Width = 1920;
const int Height = 1080;
const int Rate = 30;
const int Films = 3;
const std::chrono::milliseconds Tick(20);
const std::chrono::milliseconds Hold(300);
const std::chrono::seconds Session(5);
const std::chrono::seconds Warmup(1);
// The file format's DXT1 with range fit: Convert...'s DXT1 and FAST.
const int ConvertFlags = 0x01 | 0x10;
const int HashedFiles = 8;

QStringList films;
QString convertSource;
QStringList hashedFiles;
QTemporaryDir *outFolder = nullptr;

enum class Work
{
    None,
    Conversion,
    Hashes
};

// Conversions one after another, as Convert... runs them, while it lives.
class Conversions
{
public:
    Conversions()
    {
        QObject::connect(&mWatcher, &QFutureWatcherBase::finished, &mWatcher, [this]() {
            if (!mEnding)
                next();
        });
        next();
    }
    ~Conversions()
    {
        mEnding = true;
        if (mConverter)
            mConverter->abortConvert();
        mWatcher.waitForFinished();
    }
    Conversions(const Conversions &) = delete;
    Conversions &operator=(const Conversions &) = delete;

    int pictures() const { return mPictures + (mConverter ? mConverter->frameCount() : 0); }

private:
    void next()
    {
        if (mConverter)
            mPictures += mConverter->frameCount();
        mConverter = std::make_shared<VideoConvert>(convertSource);
        const std::shared_ptr<VideoConvert> converter = mConverter;
        const QString out = outFolder->filePath(QStringLiteral("converted.dxt"));
        mWatcher.setFuture(
            PoolTask<bool>::start([converter, out]() { return converter->convert(out, 0, ConvertFlags); }));
    }

    std::shared_ptr<VideoConvert> mConverter;
    QFutureWatcher<bool> mWatcher;
    int mPictures = 0;
    bool mEnding = false;
};

// The library's hashes in the background, each file asked again once hashed.
class Hashes
{
public:
    Hashes()
    {
        for (const QString &file : qAsConst(hashedFiles))
            ask(file);
    }
    ~Hashes()
    {
        mContext.reset();
        // What was asked ends before the files go.
        while (PoolTasks::pending() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Hashes(const Hashes &) = delete;
    Hashes &operator=(const Hashes &) = delete;

    int hashed() const { return mHashed; }

private:
    void ask(const QString &file)
    {
        FileService::ask<QUuid>(
            mContext.get(), file, FileService::Urgency::Background, [file]() { return App::fileHash(file); },
            [this, file](const QUuid &) {
                ++mHashed;
                ask(file);
            });
    }

    std::unique_ptr<QObject> mContext = std::make_unique<QObject>();
    int mHashed = 0;
};

void showPlaying(benchmark::State &state)
{
    // The program's output window with one layer of the films' quads.
    OutputLayer output(Width, Height);
    if (!output.ready()) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    OutputTick show(output.output());
    for (int i = 0; i < Films; ++i)
        show.addFilm(output, films.at(i), OutputLayer::gridCell(i));
    const Clock::time_point origin = Clock::now();
    const auto sinceOrigin = [origin](Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - origin).count();
    };
    // The first ticks build the drawing programs and the textures' storage: not part of a run.
    while (Clock::now() - origin < Warmup) {
        std::this_thread::sleep_for(Tick);
        show.tick(sinceOrigin(Clock::now()), false);
    }
    const Work work = Work(state.range(0));
    std::unique_ptr<Conversions> conversions(work == Work::Conversion ? new Conversions : nullptr);
    std::unique_ptr<Hashes> hashes(work == Work::Hashes ? new Hashes : nullptr);
    const auto done = [&conversions, &hashes]() {
        return conversions ? conversions->pictures() : hashes ? hashes->hashed() : 0;
    };
    Clock::duration longestGap{};
    int holds = 0;
    double wall = 0;
    const int doneBefore = done();
    for (auto _ : state) {
        int pictures = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point lastTick = start;
        Clock::time_point lastPicture = start;
        for (int tick = 0; Clock::now() - start < Session; ++tick) {
            std::this_thread::sleep_until(start + tick * Tick);
            const Clock::time_point now = Clock::now();
            if (tick > 0)
                longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            const int changed = show.tick(sinceOrigin(now), false);
            if (changed > 0) {
                holds += Clock::now() - lastPicture > Hold ? 1 : 0;
                lastPicture = Clock::now();
            }
            pictures += changed;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double perFilm = double(pictures) / Films;
        state.SetIterationTime(perFilm > 0 ? seconds / perFilm : seconds);
        wall += seconds;
    }
    state.counters["holds"] = holds;
    state.counters["gap"] = std::chrono::duration<double>(longestGap) / Tick;
    state.counters["work/s"] = (done() - doneBefore) / wall;
}

BENCHMARK(showPlaying)
    ->ArgName("work")
    ->Arg(int(Work::None))
    ->Arg(int(Work::Conversion))
    ->Arg(int(Work::Hashes))
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A file of random bytes, as large as a hash reads.
bool randomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> words(10 << 18);
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    const qint64 bytes = qint64(words.size() * sizeof(quint32));
    return file.write(reinterpret_cast<const char *>(words.data()), bytes) == bytes;
}

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    if (!bench.start())
        return 1;
    QTemporaryDir folder;
    outFolder = &folder;
    for (int i = 0; i < Films; ++i)
        films << bench.h264Film(QStringLiteral("film%1.mp4").arg(i), Width, Height, Rate, 4, 60 * i);
    convertSource = bench.h264Film(QStringLiteral("converted.mp4"), Width, Height, 25, 20, 200);
    for (int i = 0; i < HashedFiles; ++i) {
        // A folder each: the file service runs a folder's work one at first.
        hashedFiles << folder.filePath(QStringLiteral("library%1/entry.bin").arg(i));
        if (!QDir().mkpath(QFileInfo(hashedFiles.last()).path()) || !randomFile(hashedFiles.last()))
            return 1;
    }
    if (films.contains(QString()) || convertSource.isEmpty())
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        RatioReporter::Figure::PerSecond, "1080p30 H.264, one film of three", "pictures/s",
        {{"showPlaying/work:1/iterations:2/manual_time", "showPlaying/work:0/iterations:2/manual_time"},
         {"showPlaying/work:2/iterations:2/manual_time", "showPlaying/work:0/iterations:2/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
