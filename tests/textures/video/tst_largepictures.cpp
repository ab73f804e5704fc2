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

// The mean of each channel over the rows' first width pixels, from RGBA
// bytes stride pixels a row.
QVector<double> meanColour(const uchar *rgba, int stride, int width, int firstRow, int rows)
{
    QVector<double> sums(3, 0.0);
    for (int y = firstRow; y < firstRow + rows; ++y) {
        const uchar *row = rgba + qptrdiff(y) * stride * 4;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                sums[c] += row[x * 4 + c];
        }
    }
    for (double &sum : sums)
        sum /= double(width) * rows;
    return sums;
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
    TickGaps gaps(app->mainTimerDelay());
    QVERIFY(gaps.start());
    QTimer ticks;
    ticks.setInterval(app->mainTimerDelay());
    connect(&ticks, &QTimer::timeout, this, [&]() {
        f->glBindTexture(GL_TEXTURE_2D, small);
        gl.drawBoundTexture();
        f->glBindTexture(GL_TEXTURE_2D, 0);
        gl.readPixels();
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

    // Each photo's picture went up whole: its last rows hold what the
    // photo's do.
    const QImage expected = QImage(mPhoto).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(expected.size(), PhotoSize);
    const int rows = 100;
    const QVector<double> expectedBottom =
        meanColour(expected.constBits(), PhotoSize.width(), PhotoSize.width(), PhotoSize.height() - rows, rows);
    for (std::unique_ptr<TextureVideo> &photo : photos) {
        QVERIFY(!photo->hasFailed());
        QCOMPARE(photo->imageSize(), PhotoSize);
        const QSize storage = photo->textureSize();
        std::vector<uchar> read(size_t(storage.width()) * storage.height() * 4);
        photo->bind();
        f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        photo->release();
        const QVector<double> bottom =
            meanColour(read.data(), storage.width(), PhotoSize.width(), PhotoSize.height() - rows, rows);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(
                qAbs(bottom[c] - expectedBottom[c]) < 3.0,
                qPrintable(
                    QStringLiteral("channel %1: %2, the photo's %3").arg(c).arg(bottom[c]).arg(expectedBottom[c])));
    }
    f->glDeleteTextures(1, &small);
    QVERIFY2(gaps.withinBaseline(2), qPrintable(gaps.report()));
}

QUENWICK_TEST_MAIN(TestLargePictures)
#include "tst_largepictures.moc"
