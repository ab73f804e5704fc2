#include "app/app.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/videoreader.h"
#include "waituntil.h"
#include "warninglog.h"

#include <QRegularExpression>

// The reader that decodes a video ahead of its playback position, on a film
// made at test time whose picture n is grey 8n: a reader behind the position
// drops pictures instead of seeking, a jump seeks (and one far past what was
// decoded is logged as a time break), and the pictures the texture holds
// are never written while it holds them.
class TestVideoReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void behindSkipsJumpSeeks_data();
    void behindSkipsJumpSeeks();
    void heldPictureIsNeverWritten();
    void farJumpIsLoggedAsATimeBreak_data();
    void farJumpIsLoggedAsATimeBreak();

private:
    TestMedia mMedia;
    QString mFilm;
    // 14 seconds, 5 pictures a second.
    QString mLongFilm;
};

namespace {

const QSize Size(32, 32);

int pictureNumber(const FrameConverter &pixels)
{
    const QImage image(pixels.data(), pixels.size().width(), pixels.size().height(), pixels.bytesPerLine(),
                       pixels.imageFormat());
    return qRound(qGray(image.pixel(Size.width() / 2, Size.height() / 2)) / 8.0);
}

QByteArray bytesOf(const FrameConverter &pixels)
{
    return QByteArray(reinterpret_cast<const char *>(pixels.data()), pixels.bytesPerLine() * pixels.size().height());
}

// Picks at the position until the picture of the position is shown: a pick
// waits only for the picture being decoded, not for a reader further behind.
const ReadyPicture *pickShown(VideoReader &reader, qint64 position)
{
    waitUntil([&reader, position] {
        reader.pick(position, QDeadlineTimer(10));
        const ReadyPicture *shown = reader.shown();
        return shown && shown->begin <= position && position < shown->end;
    });
    return reader.shown();
}

// Opens the film and starts the decoder's reader at 0, showing its first picture.
bool startShowingTheFirst(VideoDecoder &decoder, VideoReader &reader, const QString &film)
{
    return decoder.open(film) && decoder.decodeTo(0.0) == VideoDecoder::Step::Reached && reader.start(0, Size, false)
        && pickShown(reader, 0);
}

} // namespace

void TestVideoReader::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    mFilm = mMedia.make("numbered.mp4",
                        {"-f", "lavfi", "-i", "nullsrc=s=32x32:r=10:d=3,format=rgb24,geq=r='8*N':g='8*N':b='8*N'",
                         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-qp", "0", "-g", "10"});
    QVERIFY(!mFilm.isEmpty());
    mLongFilm = mMedia.make(
        "long.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=32x32:r=5:d=14", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5"});
    QVERIFY(!mLongFilm.isEmpty());
}

void TestVideoReader::behindSkipsJumpSeeks_data()
{
    // Where the position goes after the reader started at 0 (µs), and whether
    // it jumped there.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<int>("seeks");
    QTest::newRow("one picture on") << qint64(100000) << false << 0;
    QTest::newRow("far behind: skips") << qint64(2550000) << false << 0;
    QTest::newRow("behind into the next pass: skips") << qint64(3250000) << false << 0;
    QTest::newRow("jump: seeks") << qint64(2550000) << true << 1;
}

void TestVideoReader::behindSkipsJumpSeeks()
{
    QFETCH(qint64, position);
    QFETCH(bool, jump);
    QFETCH(int, seeks);
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(startShowingTheFirst(decoder, reader, mFilm));
    reader.setPosition(position, jump);
    const ReadyPicture *picture = pickShown(reader, position);
    QVERIFY(picture);
    const qint64 length = qRound64(decoder.duration() * 1e6);
    const qint64 expected = (position % length) / 100000;
    QCOMPARE(picture->begin, position / length * length + expected * 100000);
    QCOMPARE(pictureNumber(picture->pixels), int(expected));
    QCOMPARE(decoder.seekCount(), seeks);
    // Pictures between were decoded and dropped, never converted.
    if (position > 1000000 && !jump)
        QVERIFY(reader.skipCount() > 0);
    QVERIFY(!reader.failed());
}

// The reader fills every free picture and then waits, and after a jump
// fills them all again with pictures from the jump on, what was ready
// before it dropped; the picture shown keeps its bytes throughout.
void TestVideoReader::heldPictureIsNeverWritten()
{
    VideoDecoder decoder;
    QVERIFY(decoder.open(mFilm));
    QCOMPARE(decoder.decodeTo(0.0), VideoDecoder::Step::Reached);
    VideoReader reader(decoder);
    QVERIFY(reader.start(0, Size, false));
    reader.setPosition(200000, false);
    const ReadyPicture *shown = pickShown(reader, 200000);
    QVERIFY(shown);
    QCOMPARE(reader.image(), shown);
    QCOMPARE(pictureNumber(shown->pixels), 2);
    const QByteArray before = bytesOf(shown->pixels);
    const int room = VideoReader::Pictures - 1;
    QVERIFY(waitUntil([&reader, room] { return reader.readyCount() == room; }));
    QCOMPARE(bytesOf(shown->pixels), before);
    reader.setPosition(2000000, true);
    QVERIFY(waitUntil([&reader, room] { return reader.readyCount() == room; }));
    QCOMPARE(bytesOf(shown->pixels), before);
    // Nothing ready lies before the jump: a pick just before it shows nothing new.
    QVERIFY(!reader.pick(1999999, QDeadlineTimer(0)));
    QCOMPARE(reader.shown(), shown);
    const ReadyPicture *next = pickShown(reader, 2000000);
    QVERIFY(next && next != shown);
    QCOMPARE(pictureNumber(next->pixels), 20);
    QVERIFY(!reader.failed());
}

void TestVideoReader::farJumpIsLoggedAsATimeBreak_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("logged");
    QTest::newRow("12.5 s on: more than 10 s past the pictures decoded") << qint64(12500000) << true;
    QTest::newRow("5 s on") << qint64(5000000) << false;
}

void TestVideoReader::farJumpIsLoggedAsATimeBreak()
{
    QFETCH(qint64, position);
    QFETCH(bool, logged);
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(startShowingTheFirst(decoder, reader, mLongFilm));
    const WarningLog log;
    reader.setPosition(position, true);
    QVERIFY(pickShown(reader, position));
    QCOMPARE(decoder.seekCount(), 1);
    // The file, the time sought and the start of the newest picture decoded
    // before it: one of the first second's.
    const QStringList breaks = log.warnings().filter("Video Time Break");
    QCOMPARE(breaks.size(), logged ? 1 : 0);
    if (logged) {
        const QRegularExpression expected(
            QStringLiteral("^Video Time Break %1 12\\.5 0(\\.\\d+)?$").arg(QRegularExpression::escape(mLongFilm)));
        QVERIFY2(expected.match(breaks.first()).hasMatch(), qPrintable(breaks.first()));
    }
    QVERIFY(!reader.failed());
}

QUENWICK_TEST_MAIN(TestVideoReader)
#include "tst_videoreader.moc"
