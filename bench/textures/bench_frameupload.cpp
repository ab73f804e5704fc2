// The drawing thread's time for one 1080p picture going into OpenGL. A new
// picture each tick: uploaded from the picture's own rows (as the video
// texture does: each of the reader's pictures in turn, just written by the
// reader's thread), or from a pixel buffer that another thread filled while
// mapped (the drawing thread maps it, unmaps it and has OpenGL copy from it);
// both against a bare copy of the same pictures. A texture's first draw: with
// its storage made while drawing, or made on the OpenGL thread when the
// texture was opened away from the drawing thread; against a bare upload.

#include "app/opengl/openglworker.h"
#include "ratioreporter.h"
#include "textures/video/frameupload.h"
#include "textures/video/texturevideo.h"
#include "textures/video/videoreader.h"
#include "videobench.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int Width = 1920;
const int Height = 1080;
const size_t Bytes = size_t(Width) * Height * 4;

QOpenGLFunctions_2_1 *gl = nullptr;
QString photo;

// A picture whose bytes change from one iteration to the next.
std::vector<uchar> picture(int seed)
{
    std::vector<uchar> bytes(Bytes);
    for (size_t i = 0; i < Bytes; ++i)
        bytes[i] = uchar((i * 31 + size_t(seed)) & 0xff);
    return bytes;
}

// The pictures a video reader keeps, taken in turn, each written anew by
// another thread before it is used, as the reader converts each picture on
// its own thread: none is warm in the drawing thread's caches.
class ReaderPictures
{
public:
    ReaderPictures()
    {
        for (int i = 0; i < VideoReader::Pictures; ++i)
            mPictures.push_back(picture(i));
    }
    // The next picture; its writing is not the drawing thread's time.
    const uchar *next(benchmark::State &state)
    {
        std::vector<uchar> &bytes = mPictures[mNext % mPictures.size()];
        const int value = int(++mNext & 0xff);
        state.PauseTiming();
        std::thread([&bytes, value] { std::memset(bytes.data(), value, bytes.size()); }).join();
        state.ResumeTiming();
        return bytes.data();
    }

private:
    std::vector<std::vector<uchar>> mPictures;
    size_t mNext = 0;
};

void uploadFromRows(benchmark::State &state)
{
    ReaderPictures pictures;
    FrameUpload upload;
    upload.create(gl, QSize(Width, Height), GL_RGBA, false, false);
    upload.bind(gl);
    for (auto _ : state) {
        upload.upload(gl, pictures.next(state), QSize(Width, Height), Width * 4);
        gl->glFinish();
    }
    upload.release(gl);
}

void uploadFromPixelBuffer(benchmark::State &state)
{
    const std::vector<uchar> rows = picture(2);
    FrameUpload upload;
    upload.create(gl, QSize(Width, Height), GL_RGBA, false, false);
    upload.bind(gl);
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    gl->glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(Bytes), nullptr, GL_STREAM_DRAW);
    for (auto _ : state) {
        void *mapped = gl->glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        // Filled by another thread, as a reader would: not the drawing thread's time.
        state.PauseTiming();
        std::thread([mapped, &rows] { std::memcpy(mapped, rows.data(), Bytes); }).join();
        state.ResumeTiming();
        gl->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->glFinish();
    }
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glDeleteBuffers(1, &buffer);
    upload.release(gl);
}

void bareCopy(benchmark::State &state)
{
    ReaderPictures pictures;
    std::vector<uchar> target(Bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), pictures.next(state), Bytes);
        benchmark::DoNotOptimize(target.data());
    }
}

// The first bind of a photo opened on this thread, or on another one.
void firstBind(benchmark::State &state, bool elsewhere)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TextureVideo> texture;
        if (elsewhere)
            std::thread([&texture] { texture = std::make_unique<TextureVideo>(photo); }).join();
        else
            texture = std::make_unique<TextureVideo>(photo);
        state.ResumeTiming();
        texture->bind();
        texture->release();
        gl->glFinish();
        state.PauseTiming();
        texture.reset();
        state.ResumeTiming();
    }
}

void firstBindOpenedHere(benchmark::State &state)
{
    firstBind(state, false);
}

void firstBindOpenedElsewhere(benchmark::State &state)
{
    firstBind(state, true);
}

BENCHMARK(uploadFromRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadFromPixelBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(firstBindOpenedHere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(firstBindOpenedElsewhere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.start();
    if (!gl)
        return 1;
    photo = bench.media().make(
        QStringLiteral("photo.png"),
        {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%2").arg(Width).arg(Height), "-frames:v", "1"});
    if (photo.isEmpty() || !OpenGLWorker::start(QOpenGLContext::currentContext()))
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "1080p picture, drawing thread", "ms",
                           {{"uploadFromRows/real_time", "bareCopy/real_time"},
                            {"uploadFromPixelBuffer/real_time", "bareCopy/real_time"},
                            {"uploadFromPixelBuffer/real_time", "uploadFromRows/real_time"},
                            {"firstBindOpenedHere/iterations:8/real_time", "uploadFromRows/real_time"},
                            {"firstBindOpenedElsewhere/iterations:8/real_time", "uploadFromRows/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    OpenGLWorker::stop();
    return 0;
}
