#include "app/app.h"
#include "app/opengl/openglworker.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "globaltime.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/ffmpeglog.h"
#include "textures/video/texturevideo.h"
#include "waituntil.h"
#include "warninglog.h"

#include <QOpenGLFunctions_2_1>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

// Video textures against FFmpeg's own decode of media files made at test
// time: the picture at each playback time, looping, seeking, still pictures,
// files without pictures, damaged files, decoding on the thread pool, and the
// upload read back from OpenGL, HAP pictures uploaded compressed among them.
class TestTextureVideo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureAtTime_data();
    void pictureAtTime();
    void longGapsAfterASeekDecodeThrough();
    void farTargetsSeekNearOnesDecodeThrough_data();
    void farTargetsSeekNearOnesDecodeThrough();
    void kindOfFile_data();
    void kindOfFile();
    void photoOpensWithoutFFmpegWarning();
    void ffmpegSpeaksThroughTheLog();
    void sameFFmpegWordsOfAnotherFileAreTold();
    void pausedRewindShowsTheStartAndHolds();
    void decodeAheadShowsThePictureOfThePosition_data();
    void decodeAheadShowsThePictureOfThePosition();
    void asyncAndInlineGiveTheSamePictures();
    void uploadReadsBack_data();
    void uploadReadsBack();
    void openedOnThePoolDrawsWithoutUploading_data();
    void openedOnThePoolDrawsWithoutUploading();
    void cameraPhotoOpensAndDraws();

private:
    QString media(const QString &name) const { return mFiles.value(name); }

    TestMedia mMedia;
    QMap<QString, QString> mFiles;
};

namespace {

// A texture in use, started at global time start.
std::unique_ptr<TextureVideo> startTexture(const QString &path, qint64 start = 0)
{
    setGlobalTime(start);
    auto texture = std::make_unique<TextureVideo>(path);
    texture->addUse(1);
    texture->update(start, false);
    return texture;
}

// Whether the texture shows the picture of its playback position.
bool showsPosition(TextureVideo &texture)
{
    const qint64 shown = qRound64(texture.shownStart() * 1e6);
    const qint64 position = texture.position() * 1000;
    return texture.shownStart() >= 0 && shown <= position && position < shown + texture.framePeriod();
}

// Ticks the texture at the global time ms until it shows the picture of its
// playback position: a tick waits only briefly for a late reader.
bool tickUntilShown(TextureVideo &texture, qint64 ms, bool async)
{
    setGlobalTime(ms);
    return waitUntil([&texture, ms, async] {
        texture.update(ms, async);
        return showsPosition(texture);
    });
}

// One tick of the texture at the global time ms, repeated for a moving
// picture until it shows the picture of its time.
void tick(TextureVideo &texture, qint64 ms)
{
    if (!texture.isAnimated() || texture.hasFailed() || texture.duration() <= 0) {
        setGlobalTime(ms);
        texture.update(ms, false);
        return;
    }
    QVERIFY2(tickUntilShown(texture, ms, false), qPrintable(QString::number(ms)));
}

// Draws the bound texture's picture over the whole framebuffer, as it is.
void drawBound(QOpenGLFunctions_2_1 *f, TextureVideo &texture)
{
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const QSizeF used = texture.usedFraction();
    f->glBegin(GL_QUADS);
    f->glTexCoord2d(0, 0);
    f->glVertex2d(0, 0);
    f->glTexCoord2d(used.width(), 0);
    f->glVertex2d(1, 0);
    f->glTexCoord2d(used.width(), used.height());
    f->glVertex2d(1, 1);
    f->glTexCoord2d(0, used.height());
    f->glVertex2d(0, 1);
    f->glEnd();
}

// The number a picture of the numbered film carries as its grey level.
int pictureNumber(const QImage &image)
{
    return qRound(qGray(image.pixel(image.width() / 2, image.height() / 2)) / 8.0);
}

// What the process writes to its standard error while the capture lives,
// where FFmpeg's own log goes.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        if (!mFile.open())
            return;
        fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        dup2(mFile.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    bool isCapturing() const { return mSaved >= 0; }
    // Ends the capture and gives what was written.
    QString text()
    {
        restore();
        mFile.seek(0);
        return QString::fromLocal8Bit(mFile.readAll());
    }

private:
    void restore()
    {
        if (mSaved < 0)
            return;
        fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
        mSaved = -1;
    }

    QTemporaryFile mFile;
    int mSaved = -1;
};

} // namespace

void TestTextureVideo::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // Whether storage may keep the picture's own size, read from the driver
    // as the program reads it before its first window draws; the limit stays
    // the one the tests below set.
    App *app = App::instance();
    const int limit = app->maximumTextureSize();
    app->knowMaximumTextureSize();
    app->setMaximumTextureSize(limit);
    const QStringList movie{"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    const QStringList still{"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1"};
    const QStringList sine{"-f", "lavfi", "-i", "sine=d=2"};
    const QStringList hap{"-f", "lavfi", "-i", "testsrc2=s=128x96:r=10:d=1", "-c:v", "hap"};
    const QList<QPair<QString, QStringList>> files{
        {"movie.mp4", sine + movie + QStringList{"-g", "5", "-c:a", "aac", "-shortest"}},
        {"late.ts", movie + QStringList{"-g", "5"}},
        {"longgop.mp4",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=24", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g",
                     "1000", "-keyint_min", "1000", "-sc_threshold", "0"}},
        {"raw.h264", movie + QStringList{"-f", "h264"}},
        // Picture n is grey 8n: the picture shown names itself.
        {"numbered.mp4",
         QStringList{"-f", "lavfi", "-i", "nullsrc=s=32x32:r=10:d=3,format=rgb24,geq=r='8*N':g='8*N':b='8*N'", "-c:v",
                     "libx264", "-pix_fmt", "yuv420p", "-qp", "0", "-g", "10"}},
        {"big.mp4",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=640x360:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"picture.png", still},
        {"grey.png", still + QStringList{"-pix_fmt", "gray"}},
        // Full-range pictures in a plain format, the range only flagged.
        {"fullrange.mp4",
         QStringList{"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     "-color_range", "pc"}},
        {"picture.jpg", still},
        {"alpha.png", QStringList{"-f", "lavfi", "-i", "color=c=red@0.5:s=40x30,format=rgba", "-frames:v", "1"}},
        {"sound.mp3", sine + QStringList{"-c:a", "libmp3lame"}},
        {"hap.mov", hap + QStringList{"-format", "hap"}},
        {"hapchunks.mov", hap + QStringList{"-format", "hap", "-chunks", "4"}},
        {"happlain.mov", hap + QStringList{"-format", "hap", "-compressor", "none"}},
        {"hapalpha.mov",
         QStringList{"-f", "lavfi", "-i",
                     "testsrc2=s=128x96:r=10:d=1,format=rgba,geq=r='r(X,Y)':"
                     "g='g(X,Y)':b='b(X,Y)':a='255-X'",
                     "-c:v", "hap", "-format", "hap_alpha", "-chunks", "2"}},
        {"hapq.mov", hap + QStringList{"-format", "hap_q"}}};
    for (const auto &file : files) {
        const QString path = mMedia.make(file.first, file.second);
        QVERIFY2(!path.isEmpty(), qPrintable(file.first));
        mFiles.insert(file.first, path);
    }
    const QString cover = mMedia.make("cover.mp3",
                                      sine
                                          + QStringList{"-i", media("picture.png"), "-map", "0", "-map", "1", "-c:a",
                                                        "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic"});
    QVERIFY(!cover.isEmpty());
    mFiles.insert("cover.mp3", cover);
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    mFiles.insert("damaged.mp4", mMedia.write("damaged.mp4", noise));
    mFiles.insert("missing.mp4", QFileInfo(mFiles.value("damaged.mp4")).dir().filePath("missing.mp4"));
}

void TestTextureVideo::pictureAtTime_data()
{
    // Global times of the ticks from the start; the picture shown after the
    // last one is picture number frame of the file (10 pictures a second).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("first picture") << "movie.mp4" << QList<qint64>{0} << 0 << false;
    QTest::newRow("within the movie") << "movie.mp4" << QList<qint64>{0, 550} << 5 << false;
    QTest::newRow("last picture") << "movie.mp4" << QList<qint64>{0, 1980} << 19 << false;
    QTest::newRow("loops") << "movie.mp4" << QList<qint64>{0, 1500, 2550} << 5 << false;
    QTest::newRow("time going back restarts at 0") << "movie.mp4" << QList<qint64>{1000, 1800, 400} << 0 << false;
    QTest::newRow("and plays on from there") << "movie.mp4" << QList<qint64>{1000, 1800, 400, 730} << 3 << false;
    QTest::newRow("stream starting late") << "late.ts" << QList<qint64>{0, 1250} << 12 << false;
    QTest::newRow("stream starting late, near its end") << "late.ts" << QList<qint64>{0, 1950} << 19 << false;
    QTest::newRow("key frames far apart") << "longgop.mp4" << QList<qint64>{0, 15050} << 150 << false;
    QTest::newRow("unknown length") << "raw.h264" << QList<qint64>{0, 700} << 0 << false;
    QTest::newRow("image") << "picture.png" << QList<qint64>{0, 700} << 0 << false;
    QTest::newRow("photo") << "picture.jpg" << QList<qint64>{0, 700} << 0 << false;
    QTest::newRow("grey image") << "grey.png" << QList<qint64>{0} << 0 << false;
    QTest::newRow("full-range movie") << "fullrange.mp4" << QList<qint64>{0, 550} << 5 << false;
    QTest::newRow("image with alpha") << "alpha.png" << QList<qint64>{0} << 0 << true;
    QTest::newRow("cover of a song") << "cover.mp3" << QList<qint64>{0, 700} << 0 << false;
}

void TestTextureVideo::pictureAtTime()
{
    QFETCH(QString, file);
    QFETCH(QList<qint64>, times);
    QFETCH(int, frame);
    QFETCH(bool, alpha);
    auto texture = startTexture(media(file), times.first());
    for (qint64 time : times.mid(1))
        tick(*texture, time);
    QVERIFY(!texture->hasFailed());
    QCOMPARE(texture->imageFormat(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    QString report;
    QVERIFY2(sameImage(textureImage(*texture), TestMedia::referencePicture(media(file), frame, alpha), &report),
             qPrintable(report));
}

void TestTextureVideo::longGapsAfterASeekDecodeThrough()
{
    WarningLog log;
    auto texture = startTexture(media("longgop.mp4"));
    tick(*texture, 15050);
    QCOMPARE(texture->seekCount(), 1);
    // The picture after the sought one is decoded, not only key frames.
    tick(*texture, 15150);
    QString report;
    QVERIFY2(sameImage(textureImage(*texture), TestMedia::referencePicture(media("longgop.mp4"), 151), &report),
             qPrintable(report));
    QCOMPARE(texture->seekCount(), 1);
    // The jump from the first picture is logged as a time break, once; the
    // decoding through the long gap after it is none.
    const QStringList breaks = log.warnings().filter("Video Time Break");
    QCOMPARE(breaks.size(), 1);
    QVERIFY2(QRegularExpression(" 15\\.05 0(\\.\\d+)?$").match(breaks.first()).hasMatch(), qPrintable(breaks.first()));
}

void TestTextureVideo::farTargetsSeekNearOnesDecodeThrough_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("seeks");
    QTest::newRow("1.5 s ahead seeks") << qint64(1500) << 1;
    QTest::newRow("0.5 s ahead decodes through") << qint64(500) << 0;
    QTest::newRow("one picture ahead decodes through") << qint64(100) << 0;
}

void TestTextureVideo::farTargetsSeekNearOnesDecodeThrough()
{
    QFETCH(qint64, time);
    QFETCH(int, seeks);
    auto texture = startTexture(media("movie.mp4"));
    const int before = texture->seekCount();
    tick(*texture, time);
    QCOMPARE(texture->seekCount() - before, seeks);
    QCOMPARE(texture->shownStart(), time / 1000.0);
}

void TestTextureVideo::kindOfFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("movie") << "movie.mp4" << false << true << true << QSize(96, 64) << qint64(2000);
    QTest::newRow("unknown length plays no time") << "raw.h264" << false << true << true << QSize(96, 64) << qint64(0);
    QTest::newRow("image") << "picture.png" << false << false << false << QSize(64, 48) << qint64(0);
    QTest::newRow("photo") << "picture.jpg" << false << false << false << QSize(64, 48) << qint64(0);
    QTest::newRow("song with cover: still, updated for its sound")
        << "cover.mp3" << false << false << true << QSize(64, 48) << qint64(2000);
    QTest::newRow("sound alone: red square, updated for its sound")
        << "sound.mp3" << false << false << true << QSize(256, 256) << qint64(2000);
    QTest::newRow("damaged") << "damaged.mp4" << true << true << false << QSize() << qint64(0);
    QTest::newRow("missing") << "missing.mp4" << true << true << false << QSize() << qint64(0);
}

void TestTextureVideo::kindOfFile()
{
    QFETCH(QString, file);
    QFETCH(bool, failed);
    QFETCH(bool, animated);
    QFETCH(bool, updating);
    QFETCH(QSize, size);
    QFETCH(qint64, duration);
    auto texture = startTexture(media(file));
    QCOMPARE(texture->hasFailed(), failed);
    QCOMPARE(texture->isAnimated(), animated);
    QCOMPARE(App::instance()->updatingTextures().contains(texture.get()), updating);
    QCOMPARE(texture->imageSize(), size);
    QCOMPARE(texture->imageData() == nullptr, failed);
    QCOMPARE(texture->name(), media(file));
    // Lengths are whole milliseconds, within the encoder's padding.
    QVERIFY2(qAbs(texture->duration() - duration) <= 60, qPrintable(QString::number(texture->duration())));
    tick(*texture, 700);
    QVERIFY(texture->position() >= 0 && texture->position() <= qMax<qint64>(duration, 0));
    if (file == "sound.mp3")
        QCOMPARE(textureImage(*texture).pixel(128, 128), qRgb(255, 0, 0));
    const Texture *gone = texture.get();
    texture.reset();
    QVERIFY(!App::instance()->updatingTextures().contains(const_cast<Texture *>(gone)));
}

void TestTextureVideo::photoOpensWithoutFFmpegWarning()
{
    // JPEG pictures decode in FFmpeg's full-range formats ("yuvj"), which
    // its scaler takes only with a warning unless told the range itself.
    const WarningLog log;
    StandardErrorCapture capture;
    QVERIFY(capture.isCapturing());
    auto texture = startTexture(media("picture.jpg"));
    const QString written = capture.text() + log.warnings().join('\n');
    QVERIFY(!texture->hasFailed());
    QVERIFY2(!written.contains("deprecated pixel format"), qPrintable(written));
    QString report;
    QVERIFY2(sameImage(textureImage(*texture), TestMedia::referencePicture(media("picture.jpg"), 0), &report),
             qPrintable(report));
}

void TestTextureVideo::ffmpegSpeaksThroughTheLog()
{
    // Without its index, which the encoder writes at the end.
    const QByteArray movie = fileBytes(media("movie.mp4"));
    const QString path = mMedia.write("noindex.mp4", movie.left(movie.size() / 2));
    const WarningLog log;
    StandardErrorCapture capture;
    QVERIFY(capture.isCapturing());
    auto texture = startTexture(path);
    const QString written = capture.text();
    QVERIFY(texture->hasFailed());
    // Not on the standard error of its own, but a warning of the log naming the file.
    QVERIFY2(!written.contains("moov atom not found"), qPrintable(written));
    const QStringList warnings = log.warnings();
    const QRegularExpression said(QStringLiteral(R"(^\[mov,mp4,.* @ 0x[0-9a-f]+\] moov atom not found \(%1\)$)")
                                      .arg(QRegularExpression::escape(path)));
    QVERIFY2(std::any_of(warnings.begin(), warnings.end(),
                         [&said](const QString &warning) { return said.match(warning).hasMatch(); }),
             qPrintable(warnings.join('\n')));
}

void TestTextureVideo::sameFFmpegWordsOfAnotherFileAreTold()
{
    // A line said again goes to the debug level, but only for the same file:
    // another file's damage, even in the same words, is news.
    FFmpegLog::install();
    const WarningLog log;
    for (const QString &name : {QStringLiteral("first.mp4"), QStringLiteral("second.mp4")}) {
        const FFmpegLog scope(name);
        av_log(nullptr, AV_LOG_WARNING, "the same words\n");
        av_log(nullptr, AV_LOG_WARNING, "the same words\n");
    }
    QCOMPARE(
        log.warnings().filter(QStringLiteral("the same words")),
        QStringList({QStringLiteral("the same words (first.mp4)"), QStringLiteral("the same words (second.mp4)")}));
}

void TestTextureVideo::pausedRewindShowsTheStartAndHolds()
{
    auto texture = startTexture(media("movie.mp4"));
    tick(*texture, 800);
    QCOMPARE(texture->shownStart(), 0.8);
    QVERIFY(QMetaObject::invokeMethod(texture.get(), "pause"));
    QVERIFY(QMetaObject::invokeMethod(texture.get(), "rewind"));
    tick(*texture, 1200);
    QCOMPARE(texture->shownStart(), 0.0);
    tick(*texture, 1600);
    QCOMPARE(texture->shownStart(), 0.0);
    QCOMPARE(texture->position(), qint64(0));
    QVERIFY(QMetaObject::invokeMethod(texture.get(), "play"));
    tick(*texture, 1900);
    QCOMPARE(texture->shownStart(), 0.3);
}

void TestTextureVideo::decodeAheadShowsThePictureOfThePosition_data()
{
    QTest::addColumn<bool>("async");
    QTest::newRow("tick waits a little for its picture") << false;
    QTest::newRow("tick never waits") << true;
}

// Playing on, jumping ahead, across the end of the file and back: once the
// reader has it, the picture shown is the one of the playback position, in
// its pixels as in its time.
void TestTextureVideo::decodeAheadShowsThePictureOfThePosition()
{
    QFETCH(bool, async);
    auto texture = startTexture(media("numbered.mp4"));
    const qint64 length = texture->duration();
    QVERIFY(length >= 2900 && length <= 3100);
    for (qint64 time : {100, 250, 900, 2950, 3050, 3420, 4800, 5000, 300}) {
        QVERIFY2(tickUntilShown(*texture, time, async), qPrintable(QString::number(time)));
        QCOMPARE(pictureNumber(textureImage(*texture)), int(texture->position() / 100));
    }
}

void TestTextureVideo::asyncAndInlineGiveTheSamePictures()
{
    auto inlined = startTexture(media("movie.mp4"));
    auto pooled = startTexture(media("movie.mp4"));
    for (qint64 time : {300, 700, 1500, 2300, 100, 1950}) {
        tick(*inlined, time);
        QVERIFY(tickUntilShown(*pooled, time, true));
        QCOMPARE(pooled->shownStart(), inlined->shownStart());
        QCOMPARE(textureImage(*pooled), textureImage(*inlined));
    }
}

void TestTextureVideo::uploadReadsBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("frame");
    // The largest texture the test allows (0: the context's own), whether the
    // picture goes up as S3TC blocks, whether it has alpha, and how far a
    // channel may be off: S3TC blocks decode with OpenGL's rounding, not FFmpeg's.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("movie") << "movie.mp4" << qint64(550) << 5 << 0 << false << false << 1;
    QTest::newRow("image") << "picture.png" << qint64(0) << 0 << 0 << false << false << 1;
    // Larger than the storage any context offers: fitted again at the first bind.
    QTest::newRow("fitted again at the first bind") << "big.mp4" << qint64(350) << 3 << 0 << false << false << 1;
    QTest::newRow("HAP") << "hap.mov" << qint64(350) << 3 << 0 << true << false << 2;
    QTest::newRow("HAP in chunks") << "hapchunks.mov" << qint64(750) << 7 << 0 << true << false << 2;
    QTest::newRow("HAP uncompressed") << "happlain.mov" << qint64(0) << 0 << 0 << true << false << 2;
    QTest::newRow("HAP Alpha") << "hapalpha.mov" << qint64(450) << 4 << 0 << true << true << 2;
    // YCoCg blocks would show wrong colours as plain DXT5: FFmpeg decodes them.
    QTest::newRow("HAP Q") << "hapq.mov" << qint64(350) << 3 << 0 << false << false << 1;
    // Storage smaller than the picture cannot take its blocks: FFmpeg decodes
    // and scales them.
    QTest::newRow("HAP scaled down") << "hap.mov" << qint64(350) << 3 << 64 << false << false << 2;
}

void TestTextureVideo::uploadReadsBack()
{
    QFETCH(QString, file);
    QFETCH(qint64, time);
    QFETCH(int, frame);
    QFETCH(int, maximum);
    QFETCH(bool, compressed);
    QFETCH(bool, alpha);
    QFETCH(int, tolerance);
    App *app = App::instance();
    app->setMaximumTextureSize(maximum > 0 ? maximum : 512);
    auto texture = startTexture(media(file));
    tick(*texture, time);
    QImage expected =
        TestMedia::referencePicture(media(file), frame, alpha, maximum > 0 ? texture->imageSize() : QSize());
    // The framebuffer holds the texture's straight alpha, which reading back
    // takes for premultiplied: the reference goes the same way.
    if (alpha)
        expected = QImage(expected.constBits(), expected.width(), expected.height(), expected.bytesPerLine(),
                          QImage::Format_RGBA8888_Premultiplied)
                       .convertToFormat(QImage::Format_ARGB32);

    GLFixture gl;
    QVERIFY(gl.initialise(expected.size()));
    GLint largest = 0;
    gl.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    app->setMaximumTextureSize(maximum > 0 ? maximum : largest);
    // Each picture goes up once; the upload is counted, never signalled
    // (a slot would run in the middle of the frame).
    QSignalSpy told(texture.get(), &TextureVideo::textureUpdate);
    app->resetFrameCounters();
    // The first bind settles the storage and with it how HAP pictures come:
    // the next tick brings the picture that goes up.
    texture->bind();
    texture->release();
    tick(*texture, time + 1);
    gl.beginDrawing();
    QOpenGLFunctions_2_1 *f = gl.functions();
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    texture->bind();
    GLint unpackBuffer = -1;
    f->glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    QCOMPARE(unpackBuffer, 0);
    GLint isCompressed = -1;
    f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &isCompressed);
    QCOMPARE(isCompressed != 0, compressed);
    QCOMPARE(texture->imageSize(), expected.size());
    drawBound(f, *texture);
    texture->release();
    QString report;
    QVERIFY2(sameImage(gl.readPixels(), expected, &report, tolerance), qPrintable(report));
    const int uploads = app->frameTextureUploads();
    QVERIFY(uploads >= 1);
    texture->bind();
    texture->release();
    QCOMPARE(app->frameTextureUploads(), uploads);
    QCOMPARE(told.count(), 0);
    app->setMaximumTextureSize(512);
}

void TestTextureVideo::openedOnThePoolDrawsWithoutUploading_data()
{
    QTest::addColumn<QString>("file");
    // The picture's size in its texture, with storage of at most 512 a side,
    // and how far a channel may be off (scalers round differently).
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("image") << "picture.png" << QSize(64, 48) << 1;
    QTest::newRow("photo") << "picture.jpg" << QSize(64, 48) << 1;
    QTest::newRow("movie") << "movie.mp4" << QSize(96, 64) << 1;
    QTest::newRow("scaled down to the storage") << "big.mp4" << QSize(512, 288) << 4;
}

void TestTextureVideo::openedOnThePoolDrawsWithoutUploading()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);
    App *app = App::instance();
    GLFixture gl;
    QVERIFY(gl.initialise(size));
    app->setMaximumTextureSize(512);
    QVERIFY(OpenGLWorker::start(gl.context()));
    setGlobalTime(0);
    // Opened as the library opens files: on a thread other than the GUI thread.
    std::unique_ptr<TextureVideo> texture;
    std::thread opening([&texture, path = media(file)] { texture = std::make_unique<TextureVideo>(path); });
    opening.join();
    OpenGLWorker::stop();
    QVERIFY(!texture->hasFailed());
    texture->addUse(1);
    QCOMPARE(texture->imageSize(), size);

    // Its storage and first picture were made on the OpenGL thread: the
    // drawing thread only binds.
    app->resetFrameCounters();
    gl.beginDrawing();
    QOpenGLFunctions_2_1 *f = gl.functions();
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    texture->bind();
    GLint bound = 0;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    QVERIFY(bound != 0);
    drawBound(f, *texture);
    texture->release();
    QCOMPARE(app->frameTextureUploads(), 0);
    QString report;
    const QImage expected =
        TestMedia::referencePicture(media(file), 0, false, size == QSize(512, 288) ? size : QSize());
    QVERIFY2(sameImage(gl.readPixels(), expected, &report, tolerance), qPrintable(report));
}

// A photo of a 45-megapixel camera fits in the memory budget as the still it
// is, and draws whole: its top left quarter, in a colour of its own, lands
// top left.
void TestTextureVideo::cameraPhotoOpensAndDraws()
{
    const QRgb quarter = qRgb(0xC0, 0x40, 0x20);
    const QRgb rest = qRgb(0x20, 0x60, 0xA0);
    const QString photo = mMedia.make("camera.jpg",
                                      {"-f", "lavfi", "-i", "color=c=0x2060A0:s=8256x5504", "-vf",
                                       "drawbox=x=0:y=0:w=4128:h=2752:color=0xC04020:t=fill", "-frames:v", "1"});
    QVERIFY(!photo.isEmpty());
    App *app = App::instance();
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(64, 64)));
    GLint largest = 0;
    gl.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    app->setMaximumTextureSize(largest);
    const WarningLog log;
    auto texture = startTexture(photo);
    QVERIFY2(!texture->hasFailed(), qPrintable(log.warnings().join('\n')));
    QVERIFY(!texture->isAnimated());
    // Scaled down, keeping its aspect, only by a driver that takes less.
    QCOMPARE(texture->imageSize().width(), qMin(8256, int(largest)));
    gl.beginDrawing();
    QOpenGLFunctions_2_1 *f = gl.functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    texture->bind();
    drawBound(f, *texture);
    texture->release();
    const QImage drawn = gl.readPixels();
    app->setMaximumTextureSize(512);
    // JPEG's colours come back within a few levels.
    for (const QPoint &at : {QPoint(8, 8), QPoint(24, 24)})
        QVERIFY2(fuzzyColour(drawn.pixel(at), quarter, 6), qPrintable(pixelReport(drawn, at.x(), at.y(), quarter)));
    for (const QPoint &at : {QPoint(40, 8), QPoint(8, 40), QPoint(56, 56)})
        QVERIFY2(fuzzyColour(drawn.pixel(at), rest, 6), qPrintable(pixelReport(drawn, at.x(), at.y(), rest)));
}

QUENWICK_TEST_MAIN(TestTextureVideo)
#include "tst_texturevideo.moc"
