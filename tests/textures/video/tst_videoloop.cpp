#include "app/app.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/videoreader.h"
#include "waituntil.h"
#include "warninglog.h"

#include <QFile>

// Films as FFmpeg writes them, in each common container and with each
// common codec, play and loop: over three passes the reader shows, at the
// time of each picture, that picture. Picture n of a film is grey 12n, so
// the grey level tells which picture is shown. Transport streams time their
// pictures from an offset, and H.264 and HEVC with B-pictures decode them
// out of order: the passes after the first start from the file's start all
// the same.
class TestVideoLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPassShowsEveryPicture_data();
    void everyPassShowsEveryPicture();
    void aJumpShowsThePictureOfThePosition_data();
    void aJumpShowsThePictureOfThePosition();
    void aCutFilmLoopsOverWhatItHolds_data();
    void aCutFilmLoopsOverWhatItHolds();
    void aPassWithoutPicturesIsLoggedWithTheFile();
    void openingReadsWhatTheFirstPictureNeeds();

private:
    TestMedia mMedia;
    // Each codec's stream of the numbered pictures, in Matroska, by the codec's name.
    QHash<QString, QString> mStreams;
    // Two seconds of sound.
    QString mSound;
    int mFilms = 0;
};

namespace {

const QSize Size(64, 64);
// 2 seconds of 10 pictures a second.
const int Pictures = 20;
const qint64 PicturePeriod = 100000;
const int GreyStep = 12;

const QString Numbered = QStringLiteral("nullsrc=s=64x64:r=10:d=2,format=rgb24,geq=r='12*N':g='12*N':b='12*N'");

// The grey of the picture's centre.
int centreGrey(const FrameConverter &pixels)
{
    const QImage image(pixels.data(), pixels.size().width(), pixels.size().height(), pixels.bytesPerLine(),
                       pixels.imageFormat());
    return qGray(image.pixel(Size.width() / 2, Size.height() / 2));
}

// Picks at the position until the picture of the position is shown; null
// when none came.
const ReadyPicture *pickShown(VideoReader &reader, qint64 position)
{
    const bool shown = waitUntil([&reader, position] {
        reader.pick(position, QDeadlineTimer(10));
        const ReadyPicture *picture = reader.shown();
        return picture && picture->begin <= position && position < picture->end;
    });
    return shown ? reader.shown() : nullptr;
}

// Codecs as FFmpeg's encoders write them by default, and with and without
// B-pictures.
const QList<QPair<QString, QStringList>> Codecs = {
    {"H.264", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "0"}},
    {"H.264 with B-pictures", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-x264-params", "b-adapt=0"}},
    // libx265 writes B-pictures by default.
    {"HEVC", {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", "log-level=error"}},
    {"MPEG-2", {"-c:v", "mpeg2video", "-q:v", "2"}},
    {"MPEG-2 with B-pictures", {"-c:v", "mpeg2video", "-q:v", "2", "-bf", "2"}},
    {"MPEG-4", {"-c:v", "mpeg4", "-q:v", "2"}},
    // As DivX and Xvid wrote AVI files: B-pictures packed with the picture before.
    {"MPEG-4 with B-pictures", {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2"}},
    {"VP8", {"-c:v", "libvpx", "-b:v", "1M"}},
    {"VP9", {"-c:v", "libvpx-vp9", "-b:v", "1M"}},
    {"FLV1", {"-c:v", "flv", "-q:v", "2"}},
};

// The codecs each container is tested with: the common ones of its kind.
struct Container
{
    QString name;
    QString suffix;
    QStringList codecs;
};

const QStringList Modern = {"H.264", "H.264 with B-pictures", "HEVC", "MPEG-2", "MPEG-2 with B-pictures"};
const QStringList Mpeg2 = {"MPEG-2", "MPEG-2 with B-pictures"};

const QList<Container> Containers = {
    {"MP4", "mp4", Modern},
    {"Matroska", "mkv", Modern},
    {"MPEG-TS", "ts", Modern},
    {"QuickTime", "mov", Modern},
    // DVDs and camcorders.
    {"MPEG-PS", "mpg", Mpeg2},
    {"VOB", "vob", Mpeg2},
    // Pictures timed by their decoding order alone.
    {"AVI", "avi", Mpeg2 + QStringList{"MPEG-4", "MPEG-4 with B-pictures", "VP8", "VP9", "FLV1"}},
    {"NUT", "nut", Modern + QStringList{"MPEG-4", "VP8", "VP9", "FLV1"}},
};

// The containers whose files may start at a later time, and hold sound.
const QStringList Timed = {"mp4", "mkv", "ts", "mov"};

// Where the pictures start in the file's times.
enum class Start
{
    AtZero,
    // At 3 seconds, as in a part cut from a recording.
    AtThreeSeconds,
    // Half a second after the sound.
    AfterTheSound,
};

} // namespace

Q_DECLARE_METATYPE(Start)

void TestVideoLoop::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // Each codec's stream is encoded once, and put into each container as it is.
    for (const auto &codec : Codecs) {
        mStreams[codec.first] = mMedia.make(QStringLiteral("stream%1.mkv").arg(mStreams.size()),
                                            QStringList{"-f", "lavfi", "-i", Numbered} + codec.second);
        QVERIFY(!mStreams[codec.first].isEmpty());
    }
    mSound = mMedia.make("sound.mkv", {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac"});
    QVERIFY(!mSound.isEmpty());
}

void TestVideoLoop::everyPassShowsEveryPicture_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<Start>("start");
    for (const Container &container : Containers) {
        const QByteArray name = container.name.toUtf8();
        for (const QString &codec : container.codecs)
            QTest::addRow("%s, %s", name.constData(), qPrintable(codec)) << container.suffix << codec << Start::AtZero;
        if (!Timed.contains(container.suffix))
            continue;
        QTest::addRow("%s, H.264 with B-pictures, starting at 3 s", name.constData())
            << container.suffix << "H.264 with B-pictures" << Start::AtThreeSeconds;
        for (const QString codec : {"H.264 with B-pictures", "HEVC"}) {
            QTest::addRow("%s, %s, half a second after the sound", name.constData(), qPrintable(codec))
                << container.suffix << codec << Start::AfterTheSound;
        }
    }
}

void TestVideoLoop::everyPassShowsEveryPicture()
{
    QFETCH(QString, suffix);
    QFETCH(QString, codec);
    QFETCH(Start, start);
    QStringList arguments = {"-i", mStreams.value(codec), "-map", "0:v"};
    if (start == Start::AtThreeSeconds)
        arguments << "-output_ts_offset"
                  << "3";
    if (start == Start::AfterTheSound)
        arguments =
            QStringList{"-i", mSound, "-itsoffset", "0.5", "-i", mStreams.value(codec), "-map", "1:v", "-map", "0:a"};
    const QString film =
        mMedia.make(QStringLiteral("film%1.%2").arg(++mFilms).arg(suffix), arguments + QStringList{"-c", "copy"});
    QVERIFY(!film.isEmpty());
    const WarningLog log;
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(decoder.open(film));
    QCOMPARE(decoder.decodeTo(0.0), VideoDecoder::Step::Reached);
    QVERIFY(reader.start(0, Size, false));
    // A pass lasts the pictures' time, once the reader has timed the end.
    QVERIFY(pickShown(reader, PicturePeriod / 2));
    const qint64 length = qRound64(decoder.duration() * 1e6);
    QCOMPARE(length, Pictures * PicturePeriod);
    for (int pass = 0; pass < 3; ++pass) {
        for (int n = 0; n < Pictures; ++n) {
            const qint64 begin = pass * length + n * PicturePeriod;
            const qint64 position = begin + PicturePeriod / 2;
            reader.setPosition(position, false);
            const ReadyPicture *picture = pickShown(reader, position);
            const QString where = QStringLiteral("pass %1, picture %2").arg(pass).arg(n);
            QVERIFY2(picture, qPrintable(where + ": none shown; " + log.warnings().join("; ")));
            QVERIFY2(qAbs(picture->begin - begin) < PicturePeriod / 10,
                     qPrintable(where + QStringLiteral(": begins at %1 µs").arg(picture->begin)));
            const int grey = centreGrey(picture->pixels);
            QVERIFY2(qAbs(grey - GreyStep * n) <= 4, qPrintable(where + QStringLiteral(": grey %1").arg(grey)));
        }
    }
    QVERIFY(!reader.failed());
    QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join("; ")));
}

void TestVideoLoop::aJumpShowsThePictureOfThePosition_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("codec");
    // The films have one key picture, their first: a jump decodes from it.
    const QList<QPair<QString, QString>> containers = {
        {"MP4", "mp4"}, {"Matroska", "mkv"}, {"MPEG-TS", "ts"}, {"QuickTime", "mov"}};
    for (const auto &container : containers) {
        for (const QString codec : {"H.264", "H.264 with B-pictures", "HEVC", "MPEG-2 with B-pictures"})
            QTest::addRow("%s, %s", container.first.toUtf8().constData(), qPrintable(codec))
                << container.second << codec;
    }
}

void TestVideoLoop::aJumpShowsThePictureOfThePosition()
{
    QFETCH(QString, suffix);
    QFETCH(QString, codec);
    const QString film = mMedia.make(QStringLiteral("film%1.%2").arg(++mFilms).arg(suffix),
                                     {"-i", mStreams.value(codec), "-map", "0:v", "-c", "copy"});
    QVERIFY(!film.isEmpty());
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(decoder.open(film));
    QCOMPARE(decoder.decodeTo(0.0), VideoDecoder::Step::Reached);
    QVERIFY(reader.start(0, Size, false));
    QVERIFY(pickShown(reader, 0));
    // Into the second pass, at its picture 15.
    const int n = 15;
    const qint64 begin = Pictures * PicturePeriod + n * PicturePeriod;
    reader.setPosition(begin + PicturePeriod / 2, true);
    const ReadyPicture *picture = pickShown(reader, begin + PicturePeriod / 2);
    QVERIFY(picture);
    QCOMPARE(picture->begin, begin);
    const int grey = centreGrey(picture->pixels);
    QVERIFY2(qAbs(grey - GreyStep * n) <= 4, qPrintable(QString::number(grey)));
    QVERIFY(!reader.failed());
}

void TestVideoLoop::aCutFilmLoopsOverWhatItHolds_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("codec");
    const QStringList h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "0", "-qp", "0"};
    QTest::newRow("Matroska, H.264") << "mkv" << h264;
    QTest::newRow("Matroska, HEVC") << "mkv"
                                    << QStringList{"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params",
                                                   "log-level=error:bframes=0:lossless=1"};
    QTest::newRow("WebM, VP8") << "webm" << QStringList{"-c:v", "libvpx", "-b:v", "4M"};
    QTest::newRow("WebM, VP9") << "webm" << QStringList{"-c:v", "libvpx-vp9", "-lossless", "1"};
    // Their streams state their length; the index at the front.
    QTest::newRow("MP4, H.264") << "mp4" << h264 + QStringList{"-movflags", "faststart"};
    QTest::newRow("QuickTime, H.264") << "mov" << h264 + QStringList{"-movflags", "faststart"};
}

// A film of 3 seconds whose file was cut at half its bytes, as by a copy
// that stopped: over three passes the reader shows each picture the file
// holds at its time, and the next pass starts right after the last, where
// the data ran out, not at the length the container states. The damage is
// told. Picture n is grey 8n at the centre; the top rows are noise, so that
// each picture takes its share of the file.
void TestVideoLoop::aCutFilmLoopsOverWhatItHolds()
{
    QFETCH(QString, suffix);
    QFETCH(QStringList, codec);
    const int stated = 30;
    const QString noisy = QStringLiteral("nullsrc=s=64x64:r=10:d=3,format=rgb24,"
                                         "geq=r='if(lt(Y,16),random(1)*255,8*N)':g='if(lt(Y,16),random(2)*255,8*N)'"
                                         ":b='8*N'");
    const QString whole = mMedia.make(QStringLiteral("whole%1.%2").arg(++mFilms).arg(suffix),
                                      QStringList{"-f", "lavfi", "-i", noisy} + codec);
    QVERIFY(!whole.isEmpty());
    QFile file(whole);
    QVERIFY(file.resize(file.size() / 2));
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(decoder.open(whole));
    QVERIFY(qAbs(decoder.duration() - stated * PicturePeriod / 1e6) < 0.05);
    QCOMPARE(decoder.decodeTo(0.0), VideoDecoder::Step::Reached);
    QVERIFY(reader.start(0, Size, false));
    // The pictures the file holds: those before the first picture 0 after
    // the start, which begins the second pass.
    int held = 0;
    for (int n = 0; held == 0 ? n < 2 * stated : n < 3 * held; ++n) {
        const qint64 begin = n * PicturePeriod;
        const qint64 position = begin + PicturePeriod / 2;
        reader.setPosition(position, false);
        const ReadyPicture *picture = pickShown(reader, position);
        const QString where = QStringLiteral("at %1 ms").arg(position / 1000);
        QVERIFY2(picture, qPrintable(where + ": none shown"));
        QVERIFY2(qAbs(picture->begin - begin) < PicturePeriod / 10,
                 qPrintable(where + QStringLiteral(": begins at %1 µs").arg(picture->begin)));
        const int grey = centreGrey(picture->pixels);
        if (!held && n > 0 && grey <= 3)
            held = n;
        const int expected = 8 * (held ? n % held : n);
        QVERIFY2(qAbs(grey - expected) <= 3, qPrintable(where + QStringLiteral(": grey %1").arg(grey)));
    }
    // Cut short: some pictures, not all.
    QVERIFY2(held >= 5 && held < stated - 10, qPrintable(QString::number(held)));
    QCOMPARE(qRound64(decoder.duration() * 1e6), held * PicturePeriod);
    QVERIFY(decoder.damagedAt() >= 0);
    QVERIFY(!reader.failed());
}

// A film whose pictures never decode (its key picture, and with it the
// parameters the others refer to, taken out): the
// reader gives up after whole passes without a picture, and says which file.
void TestVideoLoop::aPassWithoutPicturesIsLoggedWithTheFile()
{
    const QString film = mMedia.make(
        "nokey.ts",
        {"-i", mStreams.value("H.264 with B-pictures"), "-c", "copy", "-bsf:v", "filter_units=remove_types=5"});
    QVERIFY(!film.isEmpty());
    VideoDecoder decoder;
    VideoReader reader(decoder);
    QVERIFY(decoder.open(film));
    const WarningLog log;
    QVERIFY(reader.start(0, Size, false));
    QVERIFY(waitUntil([&reader] { return reader.failed(); }));
    const QStringList passes = log.warnings().filter("No picture in a whole pass");
    QCOMPARE(passes.size(), 1);
    QVERIFY2(passes.first().contains(film), qPrintable(passes.first()));
}

namespace {

// The read calls the process has made so far; -1 when the system does not say.
qint64 readCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The read calls that opening the film with the decoder and decoding its
// first picture take; -1 on failure.
qint64 readsToFirstPicture(VideoDecoder &decoder, const QString &film)
{
    const qint64 before = readCalls();
    const bool opened = decoder.open(film) && decoder.decodeTo(0.0) == VideoDecoder::Step::Reached;
    const qint64 after = readCalls();
    return opened && decoder.picture() && before >= 0 ? after - before : -1;
}

} // namespace

// A long MPEG-TS film, whose length FFmpeg finds from its packets' times,
// opens to its first picture with about the reads that a film of that one
// picture takes (each read may take long on a share); where its pictures
// end, and the start again, are read once playing has started.
void TestVideoLoop::openingReadsWhatTheFirstPictureNeeds()
{
    const QString film = mMedia.make(
        "minute.ts", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=60", "-c:v", "mpeg2video", "-b:v", "2M"});
    QVERIFY(!film.isEmpty());
    const QString first = mMedia.make("first.ts", {"-i", film, "-frames:v", "1", "-c", "copy"});
    QVERIFY(!first.isEmpty());
    VideoDecoder bare;
    const qint64 firstReads = readsToFirstPicture(bare, first);
    QVERIFY(firstReads > 0);
    VideoDecoder decoder;
    const qint64 reads = readsToFirstPicture(decoder, film);
    QVERIFY(reads > 0);
    QVERIFY2(2 * reads <= 3 * firstReads,
             qPrintable(QStringLiteral("%1 reads, %2 for the first picture alone").arg(reads).arg(firstReads)));
    // It plays from its first picture, a minute long.
    VideoReader reader(decoder);
    QVERIFY(reader.start(0, Size, false));
    QVERIFY(pickShown(reader, 20000));
    QCOMPARE(qRound64(decoder.duration() * 1e3), qint64(60000));
}

QUENWICK_TEST_MAIN(TestVideoLoop)
#include "tst_videoloop.moc"
