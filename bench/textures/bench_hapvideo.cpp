// HAP video at 1080p and 4K: a video texture reads each packet, unpacks its
// snappy chunks into S3TC blocks and uploads them compressed, against FFmpeg
// decoding the same file to RGBA pixels and their upload into a texture of
// the picture's size (what playing would cost without the compressed path).
// Each is printed beside its baseline with the ratio of the real times:
// HAP's reason to exist is that the first is several times cheaper.

#include "app/app.h"
#include "baredecoder.h"
#include "globaltime.h"
#include "ratioreporter.h"
#include "textures/video/texturevideo.h"
#include "videobench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

const int Rate = 25;
// Pictures before the measured ones: the first come slower (threads start,
// buffers are made).
const int WarmUp = 3;

QOpenGLFunctions_2_1 *gl = nullptr;
// The HAP file of each picture height.
std::map<int, QString> movies;

int widthOf(int height)
{
    return height * 16 / 9;
}

void hapTexture(benchmark::State &state)
{
    const int height = int(state.range(0));
    setGlobalTime(0);
    TextureVideo texture(movies.at(height));
    texture.addUse(1);
    int tick = 0;
    const auto nextPicture = [&] {
        const qint64 time = qint64(++tick) * 1000 / Rate;
        setGlobalTime(time);
        texture.update(time, false);
        texture.bind();
        texture.release();
        gl->glFinish();
    };
    for (int i = 0; i < WarmUp; ++i)
        nextPicture();
    const int uploadsBefore = App::instance()->frameTextureUploads();
    for (auto _ : state)
        nextPicture();
    // 1 when every tick brought a new picture up.
    state.counters["uploads"] =
        benchmark::Counter(App::instance()->frameTextureUploads() - uploadsBefore, benchmark::Counter::kAvgIterations);
}

void ffmpegToRgba(benchmark::State &state)
{
    const int height = int(state.range(0));
    const int width = widthOf(height);
    BareDecoder decoder(movies.at(height));
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    SwsContext *scaler = nullptr;
    const auto nextPicture = [&] {
        const AVFrame *picture = decoder.nextPicture();
        scaler = sws_getCachedContext(scaler, width, height, AVPixelFormat(picture->format), width, height,
                                      AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t *planes[] = {pixels.data()};
        const int strides[] = {width * 4};
        sws_scale(scaler, picture->data, picture->linesize, 0, height, planes, strides);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl->glFinish();
    };
    for (int i = 0; i < WarmUp; ++i)
        nextPicture();
    for (auto _ : state)
        nextPicture();
    sws_freeContext(scaler);
    gl->glDeleteTextures(1, &texture);
}

BENCHMARK(hapTexture)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ffmpegToRgba)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    VideoBench bench(argc, argv);
    gl = bench.start();
    if (!gl)
        return 1;
    for (int height : {1080, 2160}) {
        const QString source = QString("testsrc2=s=%1x%2:r=%3:d=0.4").arg(widthOf(height)).arg(height).arg(Rate);
        movies[height] = bench.media().make(QString("hap%1.mov").arg(height),
                                            {"-f", "lavfi", "-i", source, "-c:v", "hap", "-chunks", "4"});
        if (movies[height].isEmpty())
            return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        RatioReporter::Figure::Milliseconds, "HAP picture", "ms",
        {{"hapTexture/1080/min_time:2.000/real_time", "ffmpegToRgba/1080/min_time:2.000/real_time"},
         {"hapTexture/2160/min_time:2.000/real_time", "ffmpegToRgba/2160/min_time:2.000/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
