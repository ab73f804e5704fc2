// The GIF texture as the program drives it: frames chosen by the playback
// clock, registration for ticks, failed loads, and the upload read back from
// OpenGL under the display.

#include "app/app.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "globaltime.h"
#include "media/gifbytes.h"
#include "testenvironment.h"
#include "textures/images/textureimage.h"

#include <QTemporaryDir>
#include <QtTest>

class TestTextureImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framesFollowTheDelays();
    void stillGifIsNotRegistered();
    void pauseAndRewind();
    void unusedTextureStays();
    void failedLoad_data();
    void failedLoad();
    void uploadReadBack();

private:
    QString writeGif(const QString &name, const QByteArray &bytes);

    QTemporaryDir mDir;
    GLFixture mGl;
};

namespace {

const QVector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// The colour of the texture's CPU picture at its top left.
QRgb shownColour(const Texture &texture)
{
    const uchar *data = texture.imageData();
    return data ? *reinterpret_cast<const QRgb *>(data) : 0;
}

} // namespace

void TestTextureImage::initTestCase()
{
    QVERIFY(mGl.initialise(QSize(8, 8)));
    App::instance()->setMaximumTextureSize(64);
}

QString TestTextureImage::writeGif(const QString &name, const QByteArray &bytes)
{
    const QString fileName = mDir.filePath(name);
    return writeFileBytes(fileName, bytes) ? fileName : QString();
}

void TestTextureImage::framesFollowTheDelays()
{
    const QString file = writeGif("delays.gif", gifBytes(solidFramesGif(QSize(5, 3), colours, {10, 20, 10})));
    TextureImage texture(file);
    QCOMPARE(texture.imageSize(), QSize(5, 3));
    QCOMPARE(texture.imageFormat(), QImage::Format_ARGB32);
    QCOMPARE(texture.name(), file);
    QVERIFY(texture.isAnimated());
    texture.addUse(1);
    const QVector<QPair<qint64, int>> steps = {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {399, 2}, {400, 0}};
    for (const auto &step : steps) {
        tickTexture(texture, step.first);
        QVERIFY2(shownColour(texture) == colours[step.second], qPrintable(QString::number(step.first)));
    }
    QCOMPARE(texture.lastUpdate(), qint64(400));
}

void TestTextureImage::stillGifIsNotRegistered()
{
    const QString still = writeGif("still.gif", gifBytes(solidFramesGif(QSize(2, 2), colours, {0})));
    const QString moving = writeGif("moving.gif", gifBytes(solidFramesGif(QSize(2, 2), colours, {5, 5})));
    App *app = App::instance();
    {
        TextureImage stillTexture(still);
        TextureImage movingTexture(moving);
        QVERIFY(!stillTexture.isAnimated());
        QCOMPARE(stillTexture.imageSize(), QSize(2, 2));
        QVERIFY(!app->updatingTextures().contains(&stillTexture));
        QVERIFY(app->updatingTextures().contains(&movingTexture));
    }
    QVERIFY(app->updatingTextures().isEmpty());
}

void TestTextureImage::pauseAndRewind()
{
    const QString file = writeGif("pause.gif", gifBytes(solidFramesGif(QSize(2, 2), colours, {10, 10, 10})));
    TextureImage texture(file);
    texture.addUse(1);
    tickTexture(texture, 1000);
    tickTexture(texture, 1150);
    QCOMPARE(shownColour(texture), colours[1]);
    setGlobalTime(1150);
    texture.pause();
    tickTexture(texture, 1250);
    QCOMPARE(shownColour(texture), colours[1]);
    texture.rewind();
    tickTexture(texture, 1300);
    QCOMPARE(shownColour(texture), colours[0]);
    QVERIFY(texture.isPaused());
    tickTexture(texture, 1500);
    QCOMPARE(shownColour(texture), colours[0]);
    setGlobalTime(1500);
    texture.play();
    tickTexture(texture, 1610);
    QCOMPARE(shownColour(texture), colours[1]);
}

void TestTextureImage::unusedTextureStays()
{
    const QString file = writeGif("unused.gif", gifBytes(solidFramesGif(QSize(2, 2), colours, {10, 10})));
    TextureImage texture(file);
    tickTexture(texture, 0);
    tickTexture(texture, 150);
    QCOMPARE(shownColour(texture), colours[0]);
}

void TestTextureImage::failedLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing") << mDir.filePath("missing.gif");
    QTest::newRow("not a GIF") << writeGif("text.gif", "GIF89a, or so it says");
    QTest::newRow("screen above the maximum texture size")
        << writeGif("large.gif", gifBytes(solidFramesGif(QSize(65, 1), colours, {10, 10})));
}

void TestTextureImage::failedLoad()
{
    QFETCH(QString, file);
    TextureImage texture(file);
    QVERIFY(texture.imageSize().isEmpty());
    QVERIFY(!texture.imageData());
    QVERIFY(!texture.isAnimated());
    QVERIFY(!App::instance()->updatingTextures().contains(&texture));
    texture.addUse(1);
    tickTexture(texture, 500);
    QVERIFY(mGl.makeCurrent());
    texture.bind();
    texture.release();
}

void TestTextureImage::uploadReadBack()
{
    GifLayout layout = solidFramesGif(QSize(3, 2), colours, {10, 10});
    layout.frames[1].indices = QByteArray("\1\2\3\3\2\1", 6);
    TextureImage texture(writeGif("upload.gif", gifBytes(layout)));
    texture.addUse(1);
    QVERIFY(mGl.makeCurrent());
    QOpenGLFunctions_2_1 *f = mGl.functions();
    App *app = App::instance();
    for (const qint64 ms : {0, 100}) {
        tickTexture(texture, ms);
        app->resetFrameCounters();
        texture.bind();
        QCOMPARE(app->frameTextureUploads(), 1);
        QCOMPARE(app->frameTextureBytes(), 3 * 2 * 4);
        QImage readBack(texture.textureSize(), QImage::Format_ARGB32);
        f->glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, readBack.bits());
        texture.release();
        const QImage expected(texture.imageData(), 3, 2, texture.bytesPerLine(), QImage::Format_ARGB32);
        QCOMPARE(readBack.copy(0, 0, 3, 2), expected);
        // Nothing changed: no second upload.
        app->resetFrameCounters();
        texture.bind();
        texture.release();
        QCOMPARE(app->frameTextureUploads(), 0);
    }
}

QUENWICK_TEST_MAIN(TestTextureImage)
#include "tst_textureimage.moc"
