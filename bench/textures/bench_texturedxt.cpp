// A DXT video file texture's step to a new frame (one read from the file on
// the texture's reader thread, taken by the tick, and one compressed upload)
// against the read alone, on a 1280 x 720 DXT1 file
// of 50 frames in the page cache. The step should cost at most 1.3x the read.

#include "app/app.h"
#include "benchglcontext.h"
#include "ratioreporter.h"
#include "textures/dxt/dxtcompressor.h"
#include "textures/dxt/dxtheader.h"
#include "textures/dxt/texturedxt.h"

#include <QFile>
#include <QOpenGLFunctions_2_1>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

const int Width = 1280;
const int Height = 720;
const int Frames = 50;
const int FileFlags = 0x01;
// Frames per second x 1000: one frame per 40 ms step of the global time.
const quint16 FrameRate = 25000;

App *app = nullptr;
QOpenGLFunctions_2_1 *gl = nullptr;
QString fileName;

bool writeFile()
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const DxtHeader header = DxtHeader::forPicture(QSize(Width, Height), FrameRate, FileFlags);
    file.write(header.toBytes());
    std::vector<uchar> rgba(size_t(Width) * Height * 4);
    std::vector<uchar> blocks(size_t(header.frameBytes()));
    DxtCompressor compressor(FileFlags, 8);
    for (int frame = 0; frame < Frames; ++frame) {
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uchar(i * 7 / 4096 + frame * 13);
        compressor.compress(rgba.data(), Width, Height, blocks.data());
        if (file.write(reinterpret_cast<const char *>(blocks.data()), qint64(blocks.size())) != qint64(blocks.size()))
            return false;
    }
    return file.flush();
}

void frameStep(benchmark::State &state)
{
    TextureDxt texture(fileName);
    texture.addUse(1);
    app->setGlobalTimeStep(1000 / (FrameRate / 1000));
    for (auto _ : state) {
        app->onGlobalTimer();
        // The reader reads ahead on its own thread: the step ends when a
        // tick has taken the new frame.
        const qint64 time = app->globalTime();
        do
            texture.update(time, false);
        while (texture.lastUpdate() != time);
        texture.bind();
        texture.release();
    }
}

void readAlone(benchmark::State &state)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const qint64 frameBytes = DxtCompressor::frameBytes(Width, Height, FileFlags);
    QByteArray frame(int(frameBytes), '\0');
    qint64 index = 0;
    for (auto _ : state) {
        index = (index + 1) % Frames;
        file.seek(DxtHeader::byteSize + index * frameBytes);
        benchmark::DoNotOptimize(file.read(frame.data(), frameBytes));
    }
}

BENCHMARK(frameStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(readAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The application object keeps its settings and data apart from the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    App application(argc, argv);
    app = &application;
    BenchGLContext context;
    gl = context.functions();
    if (!gl)
        return 1;
    application.setMaximumTextureSize(4096);
    fileName = home.filePath("frames.dxt");
    if (!writeFile()) {
        std::fprintf(stderr, "Couldn't write the DXT file\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "1280x720 DXT1 frame", "ms",
                           {{"frameStep/real_time", "readAlone/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
