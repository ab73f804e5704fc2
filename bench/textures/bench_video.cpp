// A video texture playing 1080p H.264, against FFmpeg decoding the same file
// on its own: each tick takes the picture of its time, decoded and
// converted ahead by the texture's reader, then also uploads it; each
// against FFmpeg's bare decode of the same pictures with as many threads,
// and the upload against the decode and conversion alone. Each is printed
// beside its baseline with the ratio of the real times. Eight videos playing
// together: bench_eightvideos.cpp.

#include "app/app.h"
#include "baredecoder.h"
#include "globaltime.h"
#include "ratioreporter.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int Width = 1920;
const int Height = 1080;
const int Rate = 25;

QOpenGLFunctions_2_1 *gl = nullptr;
QString movie;

// The next picture's global time: one picture period later per tick.
qint64 pictureTime(int tick)
{
    return qint64(tick) * 1000 / Rate;
}

// Whether the texture shows the picture of its playback position.
bool showsPosition(TextureVideo &texture)
{
    const qint64 shown = qRound64(texture.shownStart() * 1e6);
    const qint64 position = texture.position() * 1000;
    return texture.shownStart() >= 0 && shown <= position && position < shown + texture.framePeriod();
}

// One texture, the picture of each tick decoded and converted (upload: and
// uploaded, until OpenGL has finished).
void texturePictures(benchmark::State &state, bool upload)
{
    QOpenGLFramebufferObject target(Width, Height);
    target.bind();
    setGlobalTime(0);
    TextureVideo texture(movie);
    texture.addUse(1);
    // The first bind makes the texture's storage: not part of a picture.
    VideoBench::drawWholePicture(gl, texture);
    int tick = 0;
    for (auto _ : state) {
        setGlobalTime(pictureTime(++tick));
        // A tick waits only for the picture being decoded: ticks again, as
        // the program's next ticks would, until the picture of its time shows.
        do {
            texture.update(pictureTime(tick), false);
        } while (!showsPosition(texture) && !texture.hasFailed());
        if (upload) {
            texture.bind();
            texture.release();
            gl->glFinish();
        }
    }
    state.counters["seeks"] = texture.seekCount();
}

void textureDecodes(benchmark::State &state)
{
    texturePictures(state, false);
}

void textureUploads(benchmark::State &state)
{
    texturePictures(state, true);
}

void bareDecodes(benchmark::State &state)
{
    BareDecoder decoder(movie);
    for (auto _ : state)
        decoder.nextPicture();
}

BENCHMARK(textureDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(textureUploads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.startWithFilm(movie, Width, Height, Rate, 4);
    if (!gl)
        return 1;
    gl->glViewport(0, 0, Width, Height);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "1080p H.264", "ms",
                           {{"textureDecodes/real_time", "bareDecodes/real_time"},
                            {"textureUploads/real_time", "bareDecodes/real_time"},
                            {"textureUploads/real_time", "textureDecodes/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
