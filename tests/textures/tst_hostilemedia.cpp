// Media files that claim far more than they hold, made at test time: GIFs
// written by giflib's encoder or byte by byte, a DXT header, a HAP movie
// from the ffmpeg command with its sample entry patched. Each is refused at
// once with its reason, leaving an inert texture, before anything is
// allocated for what it claims. Files of random bytes named as films end
// at once too, whatever FFmpeg takes them for.

#include "app/app.h"
#include "app/pooltasks.h"
#include "filebytes.h"
#include "globaltime.h"
#include "media/dxtbytes.h"
#include "media/gifbytes.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/dxt/texturedxt.h"
#include "textures/images/textureimage.h"
#include "textures/video/texturevideo.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

class TestHostileMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void noiseEndsAtOnce_data();
    void noiseEndsAtOnce();

private:
    QString hapClaiming(const QSize &size);

    TestMedia mMedia;
    // Paths by file name; the HAP movie only where ffmpeg could make it.
    QHash<QString, QString> mFiles;
    qint64 mStartPeak = 0;
};

namespace {

// What textures of this machine's OpenGL can show, as Mesa's llvmpipe says.
const int LargestSide = 16384;

// The largest resident size the process has had so far, in MiB.
qint64 peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::unique_ptr<Texture> openTexture(const QString &path)
{
    if (path.endsWith(".gif"))
        return std::make_unique<TextureImage>(path);
    if (path.endsWith(".dxt"))
        return std::make_unique<TextureDxt>(path);
    return std::make_unique<TextureVideo>(path);
}

// Frames of one pixel in the corner of a large screen: the file stays a few
// hundred bytes, whatever the frames claim once composed.
GifLayout cornerFrames(const QSize &screen, int count)
{
    GifLayout layout;
    layout.screen = screen;
    layout.map = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < count; ++i) {
        GifFrameLayout frame;
        frame.rect = QRect(0, 0, 1, 1);
        frame.indices = QByteArray(1, char(i % 2));
        frame.delay = 10;
        layout.frames.append(frame);
    }
    return layout;
}

} // namespace

void TestHostileMedia::initTestCase()
{
    App::instance()->setMaximumTextureSize(LargestSide);

    GifLayout wideFrame = cornerFrames(QSize(4, 4), 1);
    wideFrame.frames[0].rect = QRect(0, 0, 60000, 1);
    wideFrame.frames[0].indices = QByteArray(60000, '\1');
    // Two frames of 12000 x 12000 take 1.07 GiB; seventeen of 4096 x 4096 1.06 GiB.
    const QList<QPair<QString, QByteArray>> gifs{{"screen.gif", gifBytes(cornerFrames(QSize(LargestSide + 1, 1), 1))},
                                                 {"frame.gif", literalGifBytes(wideFrame)},
                                                 {"large.gif", gifBytes(cornerFrames(QSize(12000, 12000), 2))},
                                                 {"many.gif", gifBytes(cornerFrames(QSize(4096, 4096), 17))}};
    for (const auto &gif : gifs) {
        QVERIFY(!gif.second.isEmpty());
        mFiles.insert(gif.first, mMedia.write(gif.first, gif.second));
    }

    // One DXT1 frame of 16384 x 16384 in a sparse file: the header's size
    // with a whole frame of blocks behind it.
    const QSize dxtSize(LargestSide, LargestSide);
    const QString dxt = mMedia.write("large.dxt", dxtHeaderBytes(0x44585456, 1, dxtSize, dxtSize, 25000, 0x01));
    QFile file(dxt);
    QVERIFY(file.resize(24 + qint64(dxtSize.width()) * dxtSize.height() / 2));
    mFiles.insert("large.dxt", dxt);

    if (TestMedia::available()) {
        const QString hap = hapClaiming(QSize(16000, 16000));
        QVERIFY(!hap.isEmpty());
        mFiles.insert("large.mov", hap);
    }
    mStartPeak = peakMegabytes();
}

// A HAP movie of small pictures whose sample entry claims the size.
QString TestHostileMedia::hapClaiming(const QSize &size)
{
    const QString path =
        mMedia.make("large.mov", {"-f", "lavfi", "-i", "testsrc2=s=128x96:r=10:d=1", "-c:v", "hap", "-format", "hap"});
    QByteArray bytes = fileBytes(path);
    // The visual sample entry: its type, six reserved bytes, the reference
    // index, version, revision, vendor, two qualities, then width and height.
    const int entry = bytes.indexOf("Hap1");
    if (path.isEmpty() || entry < 0)
        return QString();
    const char sides[] = {char(size.width() >> 8), char(size.width() & 0xFF), char(size.height() >> 8),
                          char(size.height() & 0xFF)};
    bytes.replace(entry + 28, int(sizeof sides), QByteArray(sides, int(sizeof sides)));
    return writeFileBytes(path, bytes) ? path : QString();
}

void TestHostileMedia::refusedAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    const QString budget = " would take \\S+ GiB of memory, more than the 1\\S+ GiB one file may take";
    QTest::newRow("GIF screen wider than a texture")
        << "screen.gif" << "the screen is 16385 x 1, not between 1 and 16384, the largest texture side";
    QTest::newRow("GIF frame wider than a texture")
        << "frame.gif" << "frame 1 is 60000 x 1, not between 1 and 16384, the largest texture side";
    QTest::newRow("GIF of two large frames") << "large.gif" << "its 2 frames of 12000 x 12000" + budget;
    QTest::newRow("GIF of many frames") << "many.gif" << "its 17 frames of 4096 x 4096" + budget;
    QTest::newRow("DXT of 16384 x 16384") << "large.dxt" << "its frames of 16384 x 16384" + budget;
    QTest::newRow("HAP claiming 16000 x 16000")
        << "large.mov" << "its pictures of 16000 x 16000, decoded and shown," + budget;
}

void TestHostileMedia::refusedAtOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString path = mFiles.value(file);
    if (path.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Couldn't load " + QRegularExpression::escape(path) + ": " + reason + "$"));
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<Texture> texture = openTexture(path);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QVERIFY(texture->imageSize().isEmpty());
    QVERIFY(!texture->imageData());
    QVERIFY(!App::instance()->updatingTextures().contains(texture.get()));
    // Nothing of what the file claims was allocated.
    QVERIFY2(peakMegabytes() < mStartPeak + 128,
             qPrintable(QString("peak %1 MiB, %2 MiB at the start").arg(peakMegabytes()).arg(mStartPeak)));
}

void TestHostileMedia::noiseEndsAtOnce_data()
{
    QTest::addColumn<quint32>("seed");
    // Seeds that made noise FFmpeg reads as a film, as a sound, or not at
    // all; and fresh ones, named so that a failure can be made again.
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::addRow("seed %u", seed) << seed;
    for (int fresh = 0; fresh < 8; ++fresh) {
        const quint32 seed = QRandomGenerator::global()->generate();
        QTest::addRow("fresh seed %u", seed) << seed;
    }
}

// 20,000 random bytes named ".mp4": the texture is made, ticked and let go,
// and whatever it started has ended, within seconds; one that can't play
// them is inert.
void TestHostileMedia::noiseEndsAtOnce()
{
    QFETCH(quint32, seed);
    QByteArray noise(20000, '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / int(sizeof(quint32)));
    const QString path = mMedia.write(QStringLiteral("noise%1.mp4").arg(seed), noise);
    QVERIFY(!path.isEmpty());
    // Far beyond what a file of this size takes on a loaded machine.
    const int boundMs = 20000;
    QElapsedTimer timer;
    timer.start();
    {
        setGlobalTime(0);
        TextureVideo texture(path);
        texture.addUse(1);
        for (const qint64 ms : {0, 40, 1000, 5000}) {
            setGlobalTime(ms);
            texture.update(ms, false);
        }
        if (texture.hasFailed()) {
            QVERIFY(texture.imageSize().isEmpty());
            QVERIFY(!texture.imageData());
        }
    }
    QVERIFY2(waitUntil([] { return PoolTasks::pending() == 0; }, boundMs),
             qPrintable(QStringLiteral("%1 tasks still under way").arg(PoolTasks::pending())));
    QVERIFY2(timer.elapsed() < boundMs, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

QUENWICK_TEST_MAIN(TestHostileMedia)
#include "tst_hostilemedia.moc"
