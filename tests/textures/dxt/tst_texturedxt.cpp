// The DXT video file texture on files written by hand (the header byte by
// byte, frames compressed by libsquish): the frame each tick shows, the
// header checks, the memory claimed, the CPU picture, and the compressed
// upload read back from OpenGL under the display.

#include "app/app.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "globaltime.h"
#include "media/dxtbytes.h"
#include "testenvironment.h"
#include "textures/dxt/texturedxt.h"
#include "textures/mediabudget.h"
#include "textures/thumbnailscaler.h"
#include "textures/tickwait.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <squish.h>

class TestTextureDxt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes_data();
    void sizes();
    void frameOfEachTick_data();
    void frameOfEachTick();
    void pauseRewindAndPlay();
    void frameThatCannotBeReadLeavesTheOneShown();
    void budgetCountsTheFramesReadAhead_data();
    void budgetCountsTheFramesReadAhead();
    void damagedFile_data();
    void damagedFile();
    void thumbnailPicture_data();
    void thumbnailPicture();
    void compressedUploadReadBack_data();
    void compressedUploadReadBack();

private:
    QString writeDxt(const QString &name, const QByteArray &bytes);

    QTemporaryDir mDir;
    GLFixture mGl;
};

namespace {

const quint32 magic = 0x44585456;
const int fileDxt1 = 0x01;
const int fileDxt5 = 0x04;

// One colour per frame, each far from the others, so that the 5-6-5 bits of
// DXT1 can't make one look like another.
QColor frameColour(int index)
{
    return QColor((index * 37) % 256, (index * 91 + 40) % 256, (index * 53 + 200) % 256);
}

// The frame a texture shows, by its colour.
bool shows(const Texture &texture, int frame)
{
    const uchar *data = texture.imageData();
    return data && fuzzyColour(qRgb(data[0], data[1], data[2]), frameColour(frame).rgb(), 6);
}

// Whether a tick of the texture at the global time ms shows the frame; with
// async, the tick is one of the program with AsyncTextures on.
bool tickShows(Texture &texture, qint64 ms, int frame, bool async = false)
{
    setGlobalTime(ms);
    texture.update(ms, async);
    return shows(texture, frame);
}

QVector<QColor> frameColours(int count)
{
    QVector<QColor> list;
    for (int i = 0; i < count; ++i)
        list.append(frameColour(i));
    return list;
}

} // namespace

void TestTextureDxt::initTestCase()
{
    QVERIFY(mGl.initialise(QSize(8, 8)));
    App::instance()->setMaximumTextureSize(2048);
    // A reader that answers is waited for by each tick, however loaded the
    // machine.
    TickWait::setBoundMs(60000);
}

QString TestTextureDxt::writeDxt(const QString &name, const QByteArray &bytes)
{
    const QString fileName = mDir.filePath(name);
    return writeFileBytes(fileName, bytes) ? fileName : QString();
}

void TestTextureDxt::sizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("padded");
    QTest::newRow("1280 x 720") << QSize(1280, 720) << QSize(1280, 720);
    QTest::newRow("1918 x 1078") << QSize(1918, 1078) << QSize(1920, 1080);
    QTest::newRow("1 x 1") << QSize(1, 1) << QSize(4, 4);
}

void TestTextureDxt::sizes()
{
    QFETCH(QSize, size);
    QFETCH(QSize, padded);
    TextureDxt texture(writeDxt("sizes.dxt", dxtFileBytes(size, 25000, fileDxt1, squish::kDxt1, {Qt::red})));
    QCOMPARE(texture.imageSize(), size);
    QCOMPARE(texture.textureSize(), padded);
    QCOMPARE(texture.bytesPerLine(), size.width() * 3);
    QCOMPARE(texture.imageFormat(), QImage::Format_RGB888);
    QVERIFY(texture.isAnimated());
    QVERIFY(App::instance()->updatingTextures().contains(&texture));
}

void TestTextureDxt::frameOfEachTick_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVector<qint64>>("ticks");
    QTest::addColumn<QVector<int>>("frames");
    QTest::addColumn<bool>("async");
    const QSize small(8, 8);
    const QByteArray loop = dxtFileBytes(small, 25000, fileDxt1, squish::kDxt1, frameColours(3));
    // Either side of each change of frame, and on across the loop.
    const QVector<qint64> loopTicks = {0, 39, 40, 79, 80, 119, 120, 121, 160, 239, 240};
    const QVector<int> loopFrames = {0, 0, 1, 1, 2, 2, 0, 0, 1, 2, 0};
    QByteArray version2 = loop;
    version2[4] = 2;
    // The frames read on the reader's thread come in the tick of their time
    // whether the program updates its textures with AsyncTextures or not.
    for (const bool async : {false, true}) {
        const char *mode = async ? ", async" : "";
        QTest::addRow("25 fps, 3 frames%s", mode) << loop << loopTicks << loopFrames << async;
        QTest::addRow("trailing bytes%s", mode) << loop + QByteArray(31, 'x') << loopTicks << loopFrames << async;
        QTest::addRow("version 2%s", mode) << version2 << loopTicks << loopFrames << async;
        QTest::addRow("1918 x 1078 DXT5%s", mode)
            << dxtFileBytes(QSize(1918, 1078), 25000, fileDxt5, squish::kDxt5, frameColours(3))
            << QVector<qint64>{0, 39, 50, 80, 120} << QVector<int>{0, 0, 1, 2, 0} << async;
        QTest::addRow("1280 x 720 at 25 fps, 20 frames%s", mode)
            << dxtFileBytes(QSize(1280, 720), 25000, fileDxt1, squish::kDxt1, frameColours(20))
            << QVector<qint64>{0, 960, 999, 1000} << QVector<int>{0, 4, 4, 5} << async;
        QTest::addRow("rate 0%s", mode) << dxtFileBytes(small, 0, fileDxt1, squish::kDxt1, frameColours(3))
                                        << QVector<qint64>{0, 40, 5000} << QVector<int>{0, 0, 0} << async;
    }
}

void TestTextureDxt::frameOfEachTick()
{
    QFETCH(QByteArray, file);
    QFETCH(QVector<qint64>, ticks);
    QFETCH(QVector<int>, frames);
    QFETCH(bool, async);
    setGlobalTime(0);
    TextureDxt texture(writeDxt("frames.dxt", file));
    QVERIFY(shows(texture, 0));
    texture.addUse(1);
    int shown = 0;
    for (int i = 0; i < ticks.size(); ++i) {
        QVERIFY2(tickShows(texture, ticks[i], frames[i], async),
                 qPrintable(QStringLiteral("at %1 ms").arg(ticks[i])));
        // The time of a tick that brought a new frame.
        if (frames[i] != shown)
            QCOMPARE(texture.lastUpdate(), ticks[i]);
        shown = frames[i];
    }
}

void TestTextureDxt::pauseRewindAndPlay()
{
    setGlobalTime(1000);
    // Position 0 is where the texture was made.
    TextureDxt texture(
        writeDxt("pause.dxt", dxtFileBytes(QSize(4, 4), 25000, fileDxt1, squish::kDxt1, frameColours(5))));
    texture.addUse(1);
    QVERIFY(tickShows(texture, 1080, 2));
    QVERIFY(QMetaObject::invokeMethod(&texture, "pause"));
    QVERIFY(tickShows(texture, 1200, 2));
    // Rewound while paused, the first frame shows and holds.
    QVERIFY(QMetaObject::invokeMethod(&texture, "rewind"));
    QVERIFY(tickShows(texture, 1210, 0));
    QVERIFY(tickShows(texture, 1300, 0));
    QVERIFY(texture.isPaused());
    // Played on from the first frame.
    QVERIFY(QMetaObject::invokeMethod(&texture, "play"));
    QVERIFY(tickShows(texture, 1339, 0));
    QVERIFY(tickShows(texture, 1340, 1));
    // Rewound while playing, it starts again at the next tick.
    QVERIFY(tickShows(texture, 1380, 2));
    QVERIFY(QMetaObject::invokeMethod(&texture, "pause"));
    QVERIFY(QMetaObject::invokeMethod(&texture, "rewind"));
    QVERIFY(QMetaObject::invokeMethod(&texture, "play"));
    QVERIFY(tickShows(texture, 1390, 0));
    QVERIFY(tickShows(texture, 1429, 0));
    QVERIFY(tickShows(texture, 1430, 1));
}

void TestTextureDxt::frameThatCannotBeReadLeavesTheOneShown()
{
    setGlobalTime(0);
    const QSize size(8, 8);
    const QString fileName =
        writeDxt("shrinking.dxt", dxtFileBytes(size, 25000, fileDxt1, squish::kDxt1, frameColours(3)));
    TextureDxt texture(fileName);
    texture.addUse(1);
    // The file loses its last frame after opening: the tick that wants it
    // keeps the frame shown as soon as the reader found it missing, not at
    // the end of the tick's wait.
    QVERIFY(QFile::resize(fileName, 24 + 2 * dxtFrameBytes(dxtPadded(size), Qt::red, squish::kDxt1).size()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(tickShows(texture, 80, 0));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    // The frames left play on, looping over what the file still holds.
    QVERIFY(tickShows(texture, 120, 1));
    QVERIFY(tickShows(texture, 160, 0));
}

void TestTextureDxt::budgetCountsTheFramesReadAhead_data()
{
    QTest::addColumn<qint64>("shortOfClaim");
    QTest::addColumn<bool>("loads");
    QTest::newRow("budget of the claim") << qint64(0) << true;
    QTest::newRow("a byte short") << qint64(1) << false;
}

void TestTextureDxt::budgetCountsTheFramesReadAhead()
{
    QFETCH(qint64, shortOfClaim);
    QFETCH(bool, loads);
    const QSize size(30, 22);
    const QSize padded(32, 24);
    const QString fileName =
        writeDxt("budget.dxt", dxtFileBytes(size, 25000, fileDxt5, squish::kDxt5, frameColours(6)));
    // The frame shown and the three its reader reads ahead (a byte a pixel
    // in DXT5), the frame decompressed, its picture without alpha and what
    // making the tile takes.
    const qint64 claim = 4 * qint64(padded.width()) * padded.height() + padded.width() * padded.height() * 4
        + size.width() * size.height() * 3 + ThumbnailScaler::workingBytes(size);
    MediaBudget::setMaximumBytes(claim - shortOfClaim);
    const auto restore = qScopeGuard([] { MediaBudget::setMaximumBytes(0); });
    if (!loads)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Couldn't load .*budget.dxt: its frames of 30 x 22 "
                                                "would take .* of memory, more than the .* one file "
                                                "may take$"));
    TextureDxt texture(fileName);
    QCOMPARE(!texture.imageSize().isEmpty(), loads);
}

void TestTextureDxt::damagedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    const QSize size(18, 14);
    const QSize padded(20, 16);
    const QByteArray frame = dxtFrameBytes(padded, Qt::red, squish::kDxt1);
    const auto file = [&](quint32 m, const QSize &s, const QSize &p) {
        return dxtHeaderBytes(m, 1, s, p, 25000, fileDxt1) + frame;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short header") << file(magic, size, padded).left(20);
    QTest::newRow("not VTXD") << file(0x12345678, size, padded);
    QTest::newRow("width 0") << file(magic, QSize(0, 14), QSize(0, 16));
    QTest::newRow("width above padded") << file(magic, QSize(30, 14), padded);
    QTest::newRow("padded 0") << file(magic, size, QSize(0, 0));
    QTest::newRow("above maximum texture size")
        << dxtHeaderBytes(magic, 1, QSize(4096, 4), QSize(4096, 4), 25000, 1) + QByteArray(8192, '\0');
    QTest::newRow("no whole frame") << file(magic, size, padded).left(24 + frame.size() - 1);
}

void TestTextureDxt::damagedFile()
{
    QFETCH(QByteArray, file);
    TextureDxt texture(writeDxt("damaged.dxt", file));
    QVERIFY(texture.imageSize().isEmpty());
    QVERIFY(texture.textureSize().isEmpty());
    QVERIFY(!texture.imageData());
    QVERIFY(!App::instance()->updatingTextures().contains(&texture));
    texture.addUse(1);
    tickTexture(texture, 400);
    QVERIFY(mGl.makeCurrent());
    texture.bind();
    texture.release();
    QVERIFY(!texture.imageData());
}

void TestTextureDxt::thumbnailPicture_data()
{
    QTest::addColumn<int>("fileFlags");
    QTest::addColumn<int>("squishFlags");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("opaque keeps its colour")
        << fileDxt1 << int(squish::kDxt1) << QColor(255, 0, 255) << QColor(255, 0, 255);
    QTest::newRow("half transparent white over green")
        << fileDxt5 << int(squish::kDxt5) << QColor(255, 255, 255, 128) << QColor(128, 255, 128);
    QTest::newRow("transparent shows green")
        << fileDxt5 << int(squish::kDxt5) << QColor(255, 0, 0, 0) << QColor(0, 255, 0);
}

void TestTextureDxt::thumbnailPicture()
{
    QFETCH(int, fileFlags);
    QFETCH(int, squishFlags);
    QFETCH(QColor, colour);
    QFETCH(QColor, expected);
    const QSize size(6, 5);
    TextureDxt texture(writeDxt("thumbnail.dxt", dxtFileBytes(size, 25000, quint16(fileFlags), squishFlags, {colour})));
    const uchar *data = texture.imageData();
    QVERIFY(data);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const uchar *pixel = data + y * texture.bytesPerLine() + x * 3;
            QVERIFY2(fuzzyColour(qRgb(pixel[0], pixel[1], pixel[2]), expected.rgb()),
                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestTextureDxt::compressedUploadReadBack_data()
{
    QTest::addColumn<int>("fileFlags");
    QTest::addColumn<int>("squishFlags");
    QTest::newRow("DXT1") << fileDxt1 << int(squish::kDxt1);
    QTest::newRow("DXT3") << 0x02 << int(squish::kDxt3);
    QTest::newRow("DXT5") << fileDxt5 << int(squish::kDxt5);
}

void TestTextureDxt::compressedUploadReadBack()
{
    QFETCH(int, fileFlags);
    QFETCH(int, squishFlags);
    const QSize size(10, 6);
    const QSize padded = dxtPadded(size);
    const QVector<QColor> colours = {QColor(200, 40, 90, 255), QColor(10, 250, 30, 64)};
    setGlobalTime(0);
    TextureDxt texture(writeDxt("upload.dxt", dxtFileBytes(size, 10000, quint16(fileFlags), squishFlags, colours)));
    texture.addUse(1);
    QVERIFY(mGl.makeCurrent());
    QOpenGLFunctions_2_1 *f = mGl.functions();
    App *app = App::instance();
    const int frameBytes = dxtFrameBytes(padded, colours[0], squishFlags).size();
    for (int index = 0; index < 2; ++index) {
        tickTexture(texture, index * 100);
        app->resetFrameCounters();
        texture.bind();
        QCOMPARE(app->frameTextureUploads(), 1);
        QCOMPARE(app->frameTextureBytes(), frameBytes);
        QImage readBack(padded, QImage::Format_RGBA8888);
        f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.bits());
        texture.release();
        // What libsquish makes of the same blocks.
        QImage expected(padded, QImage::Format_RGBA8888);
        const QByteArray blocks = dxtFrameBytes(padded, colours[index], squishFlags);
        squish::DecompressImage(expected.bits(), padded.width(), padded.height(), blocks.constData(), squishFlags);
        for (int y = 0; y < padded.height(); ++y)
            for (int x = 0; x < padded.width(); ++x)
                QVERIFY2(fuzzyColour(readBack.pixel(x, y), expected.pixel(x, y), 2),
                         qPrintable(pixelReport(readBack, x, y, expected.pixel(x, y))));
    }
    app->resetFrameCounters();
    texture.bind();
    texture.release();
    QCOMPARE(app->frameTextureUploads(), 0);
}

QUENWICK_TEST_MAIN(TestTextureDxt)
#include "tst_texturedxt.moc"
