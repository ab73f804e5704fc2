// The DXT video converter against libsquish alone. A 1280 x 720 video of 48
// pictures is made with the ffmpeg command; the baseline compresses the same
// pictures with libsquish's CompressImage on one thread. Measured: the
// converter's block compression in bands on all cores and on one thread, and
// whole conversions of the video (decode, shaping, compression, writing) on
// one thread and on all cores. Ratios are conversion rates against the
// baseline's: the banded compression should reach 0.6 x the core count; the
// last line sets the whole conversion on all cores against its run on one
// thread, which should reach 0.6 x the core count too.

#include "ratioreporter.h"
#include "textures/dxt/dxtcompressor.h"
#include "textures/video/videoconvert.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const int Width = 1280;
const int Height = 720;
const int Frames = 48;
// DXT1 with cluster fit, the usual choice.
const int FileFlags = 0x01 | 0x08;

QTemporaryDir *folder = nullptr;
QString sourceFile;
std::vector<std::vector<uchar>> pictures;

// The test picture as frames of the given format into the file.
bool runFfmpeg(const QStringList &output)
{
    const QString source = QStringLiteral("testsrc2=s=%1x%2:r=25").arg(Width).arg(Height);
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-frames:v", QString::number(Frames)}
            + output);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

bool makeVideo()
{
    sourceFile = folder->filePath(QStringLiteral("source.nut"));
    const QString raw = folder->filePath(QStringLiteral("source.rgba"));
    if (!runFfmpeg({"-c:v", "rawvideo", "-pix_fmt", "rgb24", sourceFile})
        || !runFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", raw}))
        return false;
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < Frames; ++i) {
        std::vector<uchar> picture(size_t(Width) * Height * 4);
        if (file.read(reinterpret_cast<char *>(picture.data()), qint64(picture.size())) != qint64(picture.size()))
            return false;
        pictures.push_back(std::move(picture));
    }
    return true;
}

void squishOneThread(benchmark::State &state)
{
    // Debian's libsquish spreads CompressImage over OpenMP threads: one here.
    omp_set_num_threads(1);
    const DxtCompressor::SquishSettings settings = DxtCompressor::squishSettings(FileFlags);
    std::vector<uchar> blocks(size_t(DxtCompressor::frameBytes(Width, Height, FileFlags)));
    for (auto _ : state)
        for (const std::vector<uchar> &picture : pictures)
            squish::CompressImage(picture.data(), Width, Height, blocks.data(), settings.flags, settings.metric);
    omp_set_num_threads(QThread::idealThreadCount());
}

void bandedCompression(benchmark::State &state)
{
    DxtCompressor compressor(FileFlags, int(state.range(0)));
    std::vector<uchar> blocks(size_t(DxtCompressor::frameBytes(Width, Height, FileFlags)));
    for (auto _ : state)
        for (const std::vector<uchar> &picture : pictures)
            compressor.compress(picture.data(), Width, Height, blocks.data());
}

void conversion(benchmark::State &state)
{
    const QString out = folder->filePath(QStringLiteral("out.dxt"));
    for (auto _ : state) {
        VideoConvert converter(sourceFile);
        converter.setThreads(int(state.range(0)));
        // The converter's console lines would drown the report.
        std::fflush(stdout);
        const int console = ::dup(STDOUT_FILENO);
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        const bool converted = converter.convert(out, 0, FileFlags) && converter.frameCount() == Frames;
        std::fflush(stdout);
        ::dup2(console, STDOUT_FILENO);
        ::close(console);
        ::close(nothing);
        if (!converted)
            state.SkipWithError("the conversion failed");
    }
}

BENCHMARK(squishOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bandedCompression)->Arg(1)->Arg(QThread::idealThreadCount())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(conversion)->Arg(1)->Arg(QThread::idealThreadCount())->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    if (!makeVideo()) {
        std::fprintf(stderr, "The ffmpeg command could not make the video.\n");
        return 1;
    }
    const std::string cores = std::to_string(QThread::idealThreadCount());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::PerSecond, "48 pictures of 1280x720, DXT1", "runs/s",
                           {{"bandedCompression/1/real_time", "squishOneThread/real_time"},
                            {"bandedCompression/" + cores + "/real_time", "squishOneThread/real_time"},
                            {"conversion/1/real_time", "squishOneThread/real_time"},
                            {"conversion/" + cores + "/real_time", "squishOneThread/real_time"},
                            {"conversion/" + cores + "/real_time", "conversion/1/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
