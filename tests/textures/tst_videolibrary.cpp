#include "app/app.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "textures/videolibrary.h"

#include <QFile>

// The program opens media files through the video module, which it loads at
// the first open: FFmpeg is mapped only from then on. This test links
// neither the module nor FFmpeg.
class TestVideoLibrary : public QObject
{
    Q_OBJECT

private slots:
    void firstOpenLoadsAndRegistersFFmpegOnce();
};

namespace {

QtMessageHandler previousHandler = nullptr;
int registrations = 0;

void countRegistrations(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Registering ffmpeg")))
        ++registrations;
    previousHandler(type, context, message);
}

bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavformat");
}

} // namespace

void TestVideoLibrary::firstOpenLoadsAndRegistersFFmpegOnce()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    TestMedia media;
    const QString picture = media.make("picture.png", {"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1"});
    QVERIFY(!picture.isEmpty());
    QVERIFY(!ffmpegMapped());
    previousHandler = qInstallMessageHandler(countRegistrations);

    const QSharedPointer<Texture> texture = VideoLibrary::open(picture);
    QVERIFY(texture);
    QVERIFY(ffmpegMapped());
    QCOMPARE(registrations, 1);
    QCOMPARE(texture->imageSize(), QSize(64, 48));
    QCOMPARE(texture->name(), picture);
    QVERIFY(!texture->isAnimated());
    // A file that can't be played still gives a texture, an inert one.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QRegularExpression::escape(picture + ".missing") + ": the file was not found$"));
    const QSharedPointer<Texture> missing = VideoLibrary::open(picture + ".missing");
    QVERIFY(missing);
    QVERIFY(missing->imageSize().isEmpty());
    QVERIFY(VideoLibrary::open(picture));
    qInstallMessageHandler(previousHandler);
    QCOMPARE(registrations, 1);
}

QUENWICK_TEST_MAIN(TestVideoLibrary)
#include "tst_videolibrary.moc"
