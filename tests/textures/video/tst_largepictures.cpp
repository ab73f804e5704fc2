#include "app/app.h"
#include "app/opengl/openglworker.h"
#include "gl/glfixture.h"
#include "gl/tickgaps.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/texturevideo.h"
#include "waituntil.h"

#include <QImage>
#include <QOpenGLFunctions_2_1>
#include <QRect>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

// Camera photos opening on the thread pool, as the texture library opens a
// folder of them, while the drawing thread ticks: their storage and pictures
// go into OpenGL on the OpenGL thread, and the drawing thread has the driver
// at every tick, whatever they cost.
class TestLargePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arrivingPhotosNeverHoldTheDrawing();

private:
    TestMedia mMedia;
    QString mPhoto;
};

namespace {

const int Photos = 12;
const QSize PhotoSize(6000, 4000);

// The mean of each channel over the area, from RGBA bytes stride pixels a row.
QVector<double> meanColour(const uchar *rgba, int stride, const QRect &area)
{
    QVector<double> sums(3, 0.0);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = rgba + qptrdiff(y) * stride * 4;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int c = 0; c < 3; ++c)
                sums[c] += row[x * 4 + c];
        }
    }
    for (double &sum : sums)
        sum /= double(area.width()) * area.height();
    return sums;
}

// The blocks of the photo whose mean colours are compared: its whole area,
// in 16 x 16 blocks, each of them small enough that a band or part of the
// picture that did not go up changes its mean.
QVector<QRect> blocksOf(const QSize &size)
{
    const int across = 16;
    QVector<QRect> blocks;
    for (int row = 0; row < across; ++row) {
        for (int column = 0; column < across; ++column) {
            blocks << QRect(QPoint(size.width() * column / across, size.height() * row / across),
                            QPoint(size.width() * (column + 1) / across - 1, size.height() * (row + 1) / across - 1));
        }
    }
    return blocks;
}

} // namespace

void TestLargePictures::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // A camera's 24-megapixel photo.
    mPhoto = mMedia.make("photo.jpg",
                         {"-f", "lavfi", "-i",
                          QStringLiteral("testsrc2=s=%1x%2").arg(PhotoSize.width()).arg(PhotoSize.height()),
                          "-frames:v", "1"});
    QVERIFY(!mPhoto.isEmpty());
}

void TestLargePictures::arrivingPhotosNeverHoldTheDrawing()
{
    App *app = App::instance();
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    QOpenGLFunctions_2_1 *f = gl.functions();
    GLint largest = 0;
    f->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    app->setMaximumTextureSize(largest);
    QVERIFY(OpenGLWorker::start(gl.context()));

    // The drawing thread draws a small texture of its own each tick, while
    // the photos open; the baseline beside it draws the same way.
    const std::vector<uchar> grey(64 * 64 * 4, 128);
    GLuint small = 0;
    f->glGenTextures(1, &small);
    f->glBindTexture(GL_TEXTURE_2D, small);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    f->glBindTexture(GL_TEXTURE_2D, 0);
    const auto draw = [&]() {
        f->glBindTexture(GL_TEXTURE_2D, small);
        gl.drawBoundTexture();
        f->glBindTexture(GL_TEXTURE_2D, 0);
        gl.readPixels();
    };
    // The driver has made the drawing's code before the ticks count, as the
    // baseline's has.
    for (int i = 0; i < TickGaps::WarmUpDraws; ++i)
        draw();
    TickGaps gaps(app->mainTimerDelay());
    QVERIFY(gaps.start());
    QTimer ticks;
    ticks.setInterval(app->mainTimerDelay());
    connect(&ticks, &QTimer::timeout, this, [&]() {
        draw();
        gaps.tick();
    });
    ticks.start();
    std::vector<std::unique_ptr<TextureVideo>> photos(Photos);
    std::atomic<int> opened{0};
    for (std::unique_ptr<TextureVideo> &photo : photos) {
        QThreadPool::globalInstance()->start([&photo, &opened, path = mPhoto]() {
            photo = std::make_unique<TextureVideo>(path);
            ++opened;
        });
    }
    const bool arrived = waitUntil([&]() { return opened == Photos; }, 600000);
    ticks.stop();
    gaps.stop();
    QThreadPool::globalInstance()->waitForDone();
    OpenGLWorker::stop();
    QVERIFY(arrived);
    qInfo().noquote() << QStringLiteral("While %1 photos of %2 x %3 arrived, %4")
                             .arg(Photos)
                             .arg(PhotoSize.width())
                             .arg(PhotoSize.height())
                             .arg(gaps.report());

    // Each photo's picture went up whole: every block of it holds what the
    // photo's does, as Qt's own decoder reads the file.
    const QImage expected = QImage(mPhoto).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(expected.size(), PhotoSize);
    const QVector<QRect> blocks = blocksOf(PhotoSize);
    for (std::unique_ptr<TextureVideo> &photo : photos) {
        QVERIFY(!photo->hasFailed());
        QCOMPARE(photo->imageSize(), PhotoSize);
        const QSize storage = photo->textureSize();
        std::vector<uchar> read(size_t(storage.width()) * storage.height() * 4);
        photo->bind();
        f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        photo->release();
        for (const QRect &block : blocks) {
            const QVector<double> shown = meanColour(read.data(), storage.width(), block);
            const QVector<double> photographed = meanColour(expected.constBits(), PhotoSize.width(), block);
            for (int c = 0; c < 3; ++c)
                QVERIFY2(qAbs(shown[c] - photographed[c]) < 3.0,
                         qPrintable(QStringLiteral("block at %1, %2, channel %3: %4, the photo's %5")
                                        .arg(block.x())
                                        .arg(block.y())
                                        .arg(c)
                                        .arg(shown[c])
                                        .arg(photographed[c])));
        }
    }
    f->glDeleteTextures(1, &small);
    QVERIFY2(gaps.withinBaseline(2), qPrintable(gaps.report()));
}

QUENWICK_TEST_MAIN(TestLargePictures)
#include "tst_largepictures.moc"
