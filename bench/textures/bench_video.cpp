// Video textures playing 1080p H.264, against FFmpeg decoding the same file
// on its own:
// - one texture: decode and convert per picture, then decode, convert and
//   upload, each against FFmpeg's bare decode of the same pictures with as
//   many threads;
// - eight textures on the thread pool, each drawn over the whole picture, as
//   a tick draws eight layers: against the same eight pictures drawn from
//   still textures while eight bare decodes run on the pool.
// Each is printed beside its baseline with the ratio of the real times.

#include "app/app.h"
#include "benchglcontext.h"
#include "globaltime.h"
#include "ratioreporter.h"
#include "testmedia.h"
#include "testtexture.h"
#include "textures/texturevideo.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

const int Width = 1920;
const int Height = 1080;
const int Rate = 25;
const int Layers = 8;

QOpenGLFunctions_2_1 *gl = nullptr;
QString movie;

// FFmpeg on its own: reads and decodes the file's pictures one after another,
// from the start again at its end, with as many threads as the texture uses.
class BareDecoder
{
public:
    BareDecoder()
    {
        avformat_open_input(&mFormat, movie.toUtf8().constData(), nullptr, nullptr);
        avformat_find_stream_info(mFormat, nullptr);
        mStream = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters *parameters = mFormat->streams[mStream]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        mCodec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(mCodec, parameters);
        mCodec->thread_count = 0;
        avcodec_open2(mCodec, codec, nullptr);
    }
    ~BareDecoder()
    {
        av_packet_free(&mPacket);
        av_frame_free(&mFrame);
        avcodec_free_context(&mCodec);
        avformat_close_input(&mFormat);
    }

    void nextPicture()
    {
        while (avcodec_receive_frame(mCodec, mFrame) < 0) {
            if (av_read_frame(mFormat, mPacket) < 0) {
                avformat_seek_file(mFormat, mStream, 0, 0, 0, 0);
                avcodec_flush_buffers(mCodec);
                continue;
            }
            if (mPacket->stream_index == mStream)
                avcodec_send_packet(mCodec, mPacket);
            av_packet_unref(mPacket);
        }
        av_frame_unref(mFrame);
    }

private:
    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    AVPacket *mPacket = av_packet_alloc();
    AVFrame *mFrame = av_frame_alloc();
    int mStream = 0;
};

// The next picture's global time: one picture period later per tick.
qint64 pictureTime(int tick)
{
    return qint64(tick) * 1000 / Rate;
}

void drawWholePicture(Texture &texture)
{
    texture.bind();
    gl->glBegin(GL_QUADS);
    gl->glTexCoord2f(0, 0);
    gl->glVertex2f(-1, -1);
    gl->glTexCoord2f(1, 0);
    gl->glVertex2f(1, -1);
    gl->glTexCoord2f(1, 1);
    gl->glVertex2f(1, 1);
    gl->glTexCoord2f(0, 1);
    gl->glVertex2f(-1, 1);
    gl->glEnd();
    texture.release();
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
    drawWholePicture(texture);
    int tick = 0;
    for (auto _ : state) {
        setGlobalTime(pictureTime(++tick));
        texture.update(pictureTime(tick), false);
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
    BareDecoder decoder;
    for (auto _ : state)
        decoder.nextPicture();
}

void eightPlayingTextures(benchmark::State &state)
{
    QOpenGLFramebufferObject target(Width, Height);
    target.bind();
    setGlobalTime(0);
    std::vector<std::unique_ptr<TextureVideo>> textures;
    for (int i = 0; i < Layers; ++i) {
        textures.push_back(std::make_unique<TextureVideo>(movie));
        textures.back()->addUse(1);
        drawWholePicture(*textures.back());
    }
    int tick = 0;
    for (auto _ : state) {
        setGlobalTime(pictureTime(++tick));
        for (auto &texture : textures)
            texture->update(pictureTime(tick), true);
        App::instance()->waitForDecodes();
        App::instance()->clearFinishedDecodes();
        for (auto &texture : textures)
            drawWholePicture(*texture);
        gl->glFinish();
    }
}

void eightStillsBesideBareDecodes(benchmark::State &state)
{
    QOpenGLFramebufferObject target(Width, Height);
    target.bind();
    QImage picture(Width, Height, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    std::vector<std::unique_ptr<TestTexture>> stills;
    std::vector<std::unique_ptr<BareDecoder>> decoders;
    for (int i = 0; i < Layers; ++i) {
        stills.push_back(std::make_unique<TestTexture>(picture));
        decoders.push_back(std::make_unique<BareDecoder>());
        drawWholePicture(*stills.back());
    }
    for (auto _ : state) {
        QList<QFuture<void>> decodes;
        for (auto &decoder : decoders)
            decodes.append(QtConcurrent::run([&decoder] { decoder->nextPicture(); }));
        for (auto &still : stills)
            drawWholePicture(*still);
        gl->glFinish();
        for (QFuture<void> &decode : decodes)
            decode.waitForFinished();
    }
}

BENCHMARK(textureDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(textureUploads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(eightPlayingTextures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(eightStillsBesideBareDecodes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The application object keeps its settings and data apart from the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    App application(argc, argv);
    if (!TestMedia::available()) {
        std::fprintf(stderr, "The ffmpeg command is needed to make the 1080p movie\n");
        return 1;
    }
    TestMedia media;
    movie = media.make("movie.mp4",
                       {"-f", "lavfi", "-i", QString("testsrc2=s=%1x%2:r=%3:d=4").arg(Width).arg(Height).arg(Rate),
                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    if (movie.isEmpty())
        return 1;
    BenchGLContext context;
    gl = context.functions();
    if (!gl)
        return 1;
    GLint largest = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    application.setMaximumTextureSize(largest);
    gl->glViewport(0, 0, Width, Height);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "1080p H.264", "ms",
                           {{"textureDecodes/real_time", "bareDecodes/real_time"},
                            {"textureUploads/real_time", "bareDecodes/real_time"},
                            {"eightPlayingTextures/real_time", "eightStillsBesideBareDecodes/real_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
