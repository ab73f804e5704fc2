// The DXT video converter on videos made at test time with the ffmpeg
// command: the header and frames it writes, the sources it must cope with,
// and what it leaves behind when it can't convert.

#include "filebytes.h"
#include "media/orientedphoto.h"
#include "media/testmedia.h"
#include "pipefile.h"
#include "standardoutput.h"
#include "textures/video/videoconvert.h"
#include "threadpolicy.h"
#include "warninglog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <squish.h>

#include <algorithm>
#include <cstring>

#include <sched.h>

// Tests a converter that turns a video or photo into a file of DXT-compressed frames behind a
// 24-byte header, by converting sources made with the ffmpeg command and reading the bytes back.
// Sources come through makeMedia, which keeps one path per name so rows and tests share an
// encoding. Conversions run through a VideoConvert object, either directly or via convert, which
// numbers its outputs inside the one temporary folder. field16 and frameBytes read the header and
// size each frame, and libsquish decodes frames to compare with the pictures ffmpeg decodes.
// Several tests connect to updatePosition with a direct connection, so the receiver runs on the
// converting thread, where it can stop the conversion or look at its threads mid-run.
class TestVideoConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureAndPadding_data();
    void pictureAndPadding();
    void frameRate_data();
    void frameRate();
    void sources_data();
    void sources();
    void pictureSizeChanges();
    void turnedFilmWrittenUpright();
    void orientedPhotoWrittenUpright_data();
    void orientedPhotoWrittenUpright();
    void unreadableSource_data();
    void unreadableSource();
    void onlyPlainSourceIsRead_data();
    void onlyPlainSourceIsRead();
    void outputIsSource();
    void abortKeepsPlayableFile_data();
    void abortKeepsPlayableFile();
    void abortBeforeFirstPicture();
    void threadsGiveSameBytes();
    void bandsKeepTheirPlace();
    void threadsYieldToTheOutput();

private:
    // A source made by the ffmpeg command, once per name.
    QString makeMedia(const QString &name, const QStringList &arguments);
    // Returns the output path, or an empty string when the conversion fails. The frame count is
    // stored through frames only on success, so the caller's value stays as it was on failure.
    QString convert(const QString &source, double fps, int flags, int *frames = nullptr);

    // Runs the ffmpeg command for makeMedia.
    TestMedia mMedia;
    // Source name to the path made for it. Only the name is the key, so a later call with the same
    // name but other arguments gets the first file.
    QHash<QString, QString> mMade;
    // Holds every output and joined or written source; QTemporaryDir removes it with the test
    // object.
    QTemporaryDir mDir;
};

namespace {

// The converter writes these bits back unchanged into the header's flags field at offset 18, as
// pictureAndPadding checks.
const int dxt1 = 0x01;
const int dxt5 = 0x04;
// With dxt1 it gives the bytes squish::Compress makes with kColourRangeFit, as
// threadsYieldToTheOutput checks.
const int rangeFit = 0x10;

// The file must hold at least offset + 2 bytes; the tests call it only after checking that the
// file is not empty.
quint16 field16(const QByteArray &file, int offset)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(file.constData()) + offset);
}

qint64 frameBytes(const QByteArray &file)
{
    // Offsets 12 and 14 hold the padded width and height, multiples of 4, so dividing counts whole
    // 4x4 blocks. A 20x16 frame has 5 * 4 = 20 blocks.
    const int blocks = (field16(file, 12) / 4) * (field16(file, 14) / 4);
    // DXT1 takes 8 bytes a block and any other format 16: the 20 blocks above are 160 bytes in
    // DXT1 and 320 in DXT5.
    return qint64(blocks) * ((field16(file, 18) & dxt1) ? 8 : 16);
}

qint64 framesIn(const QByteArray &file)
{
    // Integer division after the 24-byte header, so a trailing partial frame is not counted; the
    // tests that also compare the file size catch one.
    return (file.size() - 24) / frameBytes(file);
}

// One frame of the file, decompressed by libsquish.
QImage decodedFrame(const QByteArray &file, int index, int squishFlags)
{
    const int width = field16(file, 12);
    const int height = field16(file, 14);
    QImage image(width, height, QImage::Format_RGBA8888);
    // Frames lie end to end after the header, so frame index starts at 24 + index * frameBytes.
    // The padded size is decoded, so the image includes the padding.
    squish::DecompressImage(image.bits(), width, height, file.constData() + 24 + index * frameBytes(file), squishFlags);
    return image;
}

bool near(QRgb actual, QRgb expected, int tolerance)
{
    // Only red, green and blue get the tolerance; alpha must match exactly.
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance && qAlpha(actual) == qAlpha(expected);
}

// The mean difference of the red, green and blue of two pictures of one size.
double meanDifference(const QImage &shown, const QImage &reference)
{
    qint64 difference = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    // Divides by pixels times three channels, giving the mean step per channel. A 200x120 picture
    // divides by 72000. reference must be at least as large as shown.
    return double(difference) / (qint64(shown.width()) * shown.height() * 3);
}

} // namespace

void TestVideoConvert::initTestCase()
{
    // Every test writes into mDir and most need made media, so the run stops here if either is
    // missing.
    QVERIFY(mDir.isValid());
    QVERIFY2(TestMedia::available(), "the ffmpeg command makes the media");
}

QString TestVideoConvert::makeMedia(const QString &name, const QStringList &arguments)
{
    // Whatever make returns is kept, an empty path included, so a failed make is not tried again
    // and later callers see the same empty path.
    if (!mMade.contains(name))
        mMade.insert(name, mMedia.make(name, arguments));
    return mMade.value(name);
}

QString TestVideoConvert::convert(const QString &source, double fps, int flags, int *frames)
{
    // Shared by every test, so each conversion gets its own out1.dxt, out2.dxt, ... and no output
    // overwrites another.
    static int count = 0;
    const QString out = mDir.filePath(QStringLiteral("out%1.dxt").arg(++count));
    VideoConvert converter(source);
    if (!converter.convert(out, fps, flags))
        return QString();
    if (frames)
        *frames = converter.frameCount();
    return out;
}

void TestVideoConvert::pictureAndPadding_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("squishFlags");
    QTest::addColumn<QRgb>("picture");
    QTest::addColumn<int>("tolerance");
    // In DXT5 the converter must give white with the grey source's value as alpha, and the
    // tolerance of 0 asks for exact values.
    QTest::newRow("DXT5: white, grey as alpha") << dxt5 << int(squish::kDxt5) << qRgba(255, 255, 255, 128) << 0;
    // DXT1 keeps colours as 5:6:5 endpoints, so the grey may come back up to 4 steps off while
    // alpha stays opaque.
    QTest::newRow("DXT1: grey, opaque") << dxt1 << int(squish::kDxt1) << qRgba(128, 128, 128, 255) << 4;
}

void TestVideoConvert::pictureAndPadding()
{
    QFETCH(int, flags);
    QFETCH(int, squishFlags);
    QFETCH(QRgb, picture);
    QFETCH(int, tolerance);
    // An 18x14 picture is not a multiple of 4 either way, so the frames must be padded to 20x16.
    const QString source = makeMedia(QStringLiteral("grey.nut"),
                                     {"-f", "lavfi", "-i", "color=c=0x808080:s=18x14:r=25", "-frames:v", "3", "-c:v",
                                      "rawvideo", "-pix_fmt", "rgb24"});
    QVERIFY(!source.isEmpty());
    const QByteArray file = fileBytes(convert(source, 0, flags));
    QVERIFY(!file.isEmpty());
    // The file must begin with exactly these eight bytes.
    QCOMPARE(file.left(8), QByteArray("VTXD\x01\0\0\0", 8));
    // Offsets 8 and 10 hold the picture's own size, 18x14.
    QCOMPARE(field16(file, 8), quint16(18));
    QCOMPARE(field16(file, 10), quint16(14));
    // Offsets 12 and 14 hold the size rounded up to whole blocks: 18 to 20 and 14 to 16.
    QCOMPARE(field16(file, 12), quint16(20));
    QCOMPARE(field16(file, 14), quint16(16));
    QCOMPARE(field16(file, 18), quint16(flags));
    // Bytes 20 to 23 must be zero.
    QCOMPARE(file.mid(20, 4), QByteArray(4, '\0'));
    // Three frames and nothing more: 24 + 3 * 160 = 504 bytes for DXT1, 24 + 3 * 320 = 984 for
    // DXT5.
    QCOMPARE(file.size(), 24 + 3 * frameBytes(file));

    for (int index = 0; index < 3; ++index) {
        const QImage image = decodedFrame(file, index, squishFlags);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 20; ++x) {
                const QColor colour = image.pixelColor(x, y);
                const QRgb actual = qRgba(colour.red(), colour.green(), colour.blue(), colour.alpha());
                // Padding columns 18 and 19 and rows 14 and 15 must be fully transparent black,
                // and alpha is compared exactly even in DXT1.
                const QRgb expected = (x < 18 && y < 14) ? picture : qRgba(0, 0, 0, 0);
                QVERIFY2(
                    near(actual, expected, tolerance),
                    qPrintable(QStringLiteral("frame %1 (%2, %3): %4").arg(index).arg(x).arg(y).arg(actual, 8, 16)));
            }
        }
    }
}

void TestVideoConvert::frameRate_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("fps");
    // Offset 16 holds frames per second times 1000. 30000/1001 is 29.97002997..., written as
    // 29970.
    QTest::addColumn<int>("field");
    // An fps of 0 asks for the source's own rate.
    QTest::newRow("the source's 25 fps") << "25" << 0.0 << 25000;
    QTest::newRow("the source's 30000/1001 fps") << "30000/1001" << 0.0 << 29970;
    // The negative fps also gives the source's rate here. 120 fps would be 120000, above what 16
    // bits hold, so 65535 is written.
    QTest::newRow("the source's 120 fps, clamped") << "120" << -1.0 << 65535;
    QTest::newRow("29.97 asked") << "25" << 29.97 << 29970;
    QTest::newRow("12.5 asked") << "25" << 12.5 << 12500;
    // 100 asked would be 100000, and is clamped to 65535 too.
    QTest::newRow("100 asked, clamped") << "25" << 100.0 << 65535;
}

void TestVideoConvert::frameRate()
{
    QFETCH(QString, rate);
    QFETCH(double, fps);
    QFETCH(int, field);
    const QString source =
        makeMedia(QStringLiteral("rate%1.nut").arg(QString(rate).replace('/', '_')),
                  {"-f", "lavfi", "-i", "testsrc2=s=16x8:r=" + rate, "-frames:v", "4", "-c:v", "mpeg4"});
    QVERIFY(!source.isEmpty());
    const QByteArray file = fileBytes(convert(source, fps, dxt1));
    QVERIFY(!file.isEmpty());
    QCOMPARE(field16(file, 16), quint16(field));
    // The rate only changes the header: four pictures in give four frames out, with none dropped
    // or repeated to fit an asked rate.
    QCOMPARE(file.size(), 24 + 4 * frameBytes(file));
}

void TestVideoConvert::sources_data()
{
    // The ffmpeg arguments that make each source.
    QTest::addColumn<QString>("name");
    // sources() splits these on single spaces, so no argument may hold a space.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("frames");
    QTest::newRow("H.264") << "h264.mp4"
                           << "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 30 -c:v libx264 -pix_fmt yuv420p" << 30;
    // The video is the second stream, so the converter must find it past the audio stream; one
    // second at 25 fps gives 25 pictures.
    QTest::newRow("video after audio") << "audiofirst.mkv"
                                       << "-f lavfi -i sine=d=1 -f lavfi -i testsrc2=s=32x16:r=25:d=1 "
                                          "-map 0:a -map 1:v -c:a pcm_s16le -c:v mpeg4"
                                       << 25;
    // The attached picture stream must be left out: the count stays at the film's 25 pictures.
    QTest::newRow("cover art") << "cover.mp4"
                               << "-f lavfi -i testsrc2=s=32x16:r=25:d=1 -f lavfi -i color=c=red:s=8x8:r=1:d=1 "
                                  "-map 0:v -map 1:v -c:v:0 mpeg4 -c:v:1 png -disposition:v:1 attached_pic"
                               << 25;
}

void TestVideoConvert::sources()
{
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(int, frames);
    const QString source = makeMedia(name, arguments.split(' '));
    QVERIFY(!source.isEmpty());
    int converted = 0;
    // The count the converter reports must match the frames the file holds.
    const QByteArray file = fileBytes(convert(source, 0, dxt1 | rangeFit, &converted));
    QVERIFY(!file.isEmpty());
    QCOMPARE(converted, frames);
    QCOMPARE(framesIn(file), qint64(frames));
    QCOMPARE(file.size(), 24 + frames * frameBytes(file));
    // Each source is made at 25 fps, and an fps of 0 keeps that rate.
    QCOMPARE(field16(file, 16), quint16(25000));
}

void TestVideoConvert::pictureSizeChanges()
{
    // Two MPEG transport streams one after the other: the pictures grow
    // half-way, and are scaled to the size of the first.
    const QString small =
        makeMedia("small.ts", QString("-f lavfi -i testsrc2=s=32x16:r=25:d=0.4 -c:v mpeg2video").split(' '));
    const QString large =
        makeMedia("large.ts", QString("-f lavfi -i testsrc2=s=64x48:r=25:d=0.4 -c:v mpeg2video").split(' '));
    QVERIFY(!small.isEmpty() && !large.isEmpty());
    const QString joined = mDir.filePath(QStringLiteral("joined.ts"));
    // The two files' bytes are joined into one source.
    QVERIFY(writeFileBytes(joined, fileBytes(small) + fileBytes(large)));
    int converted = 0;
    const QByteArray file = fileBytes(convert(joined, 0, dxt1, &converted));
    QVERIFY(!file.isEmpty());
    // The header keeps the first part's 32x16 even after the pictures grow to 64x48.
    QCOMPARE(field16(file, 8), quint16(32));
    QCOMPARE(field16(file, 10), quint16(16));
    // Pictures of both parts (the demuxer may drop one at the join).
    QVERIFY2(converted > 15, qPrintable(QString::number(converted)));
    QCOMPARE(framesIn(file), qint64(converted));
}

// A phone's portrait film, its pictures stored on their side with a display
// matrix that turns them a quarter clockwise: the DXT file holds them upright.
void TestVideoConvert::turnedFilmWrittenUpright()
{
    // Four 32x16 quadrants of a 64x32 picture: red top left, lime top right, blue bottom left,
    // white bottom right. A qp of 0 with yuv444p keeps the colours close.
    const QString recorded =
        makeMedia(QStringLiteral("recorded.mov"),
                  {"-f", "lavfi", "-i",
                   "color=c=red:s=64x32:r=10:d=0.5,drawbox=x=32:y=0:w=32:h=16:color=lime:t=fill,"
                   "drawbox=x=0:y=16:w=32:h=16:color=blue:t=fill,drawbox=x=32:y=16:w=32:h=16:color=white:t=fill",
                   "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0"});
    QVERIFY(!recorded.isEmpty());
    // FFmpeg 5.1 writes the "rotate" tag of 270 as a phone's display matrix.
    const QString film =
        makeMedia(QStringLiteral("portrait.mov"), {"-i", recorded, "-c", "copy", "-metadata:s:v", "rotate=270"});
    QVERIFY(!film.isEmpty());
    const QByteArray file = fileBytes(convert(film, 0, dxt1));
    QVERIFY(!file.isEmpty());
    // Turned a quarter, the stored 64x32 is written as 32x64.
    QCOMPARE(field16(file, 8), quint16(32));
    QCOMPARE(field16(file, 10), quint16(64));
    // Blue, red above white, green: the stored quadrants turned clockwise.
    const QImage image = decodedFrame(file, 0, squish::kDxt1);
    const QRgb shown[4] = {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(0, 255, 0)};
    for (int i = 0; i < 4; ++i) {
        // Samples the centre of each 16x32 quadrant of the upright picture: (8, 16), (24, 16), (8,
        // 48) and (24, 48), in the order of shown.
        const QPoint at(8 + 16 * (i % 2), 16 + 32 * (i / 2));
        const QRgb actual = image.pixel(at);
        QVERIFY2(near(actual, shown[i], 12),
                 qPrintable(QStringLiteral("(%1, %2): %3").arg(at.x()).arg(at.y()).arg(actual, 8, 16)));
    }
}

void TestVideoConvert::orientedPhotoWrittenUpright_data()
{
    // The photo's EXIF orientation (0: none), and the turn that shows the
    // stored picture upright, as the EXIF standard places it.
    QTest::addColumn<int>("orientation");
    // Degrees turned clockwise, as QTransform::rotate turns with the y axis pointing down.
    QTest::addColumn<int>("degrees");
    // Flipped left to right before the turn.
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("no EXIF") << 0 << 0 << false;
    QTest::newRow("orientation 1") << 1 << 0 << false;
    QTest::newRow("orientation 2, mirrored") << 2 << 0 << true;
    QTest::newRow("orientation 3, half round") << 3 << 180 << false;
    QTest::newRow("orientation 6, a quarter clockwise") << 6 << 90 << false;
    QTest::newRow("orientation 8, a quarter anticlockwise") << 8 << 270 << false;
}

// A camera's photo stored on its side, with the EXIF orientation that shows
// it upright: the DXT file holds the upright picture.
void TestVideoConvert::orientedPhotoWrittenUpright()
{
    QFETCH(int, orientation);
    QFETCH(int, degrees);
    QFETCH(bool, mirrored);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const QImage stored = quadrantPicture(QSize(64, 32), colours);
    const QByteArray photo = orientedPhoto(stored, orientation);
    QVERIFY(!photo.isEmpty());
    const QString source = mDir.filePath(QStringLiteral("photo%1.jpg").arg(orientation));
    QVERIFY(writeFileBytes(source, photo));
    // mirrored(horizontal, false) flips left to right, and the turn follows. RGB32 matches the
    // decoded frame's format for the pixel comparisons.
    const QImage upright = stored.mirrored(mirrored, false)
                               .transformed(QTransform().rotate(degrees))
                               .convertToFormat(QImage::Format_RGB32);

    int frames = 0;
    const QByteArray file = fileBytes(convert(source, 0, dxt1, &frames));
    QVERIFY(!file.isEmpty());
    // A still photo gives exactly one frame.
    QCOMPARE(frames, 1);
    QCOMPARE(framesIn(file), qint64(1));
    // For orientations 6 and 8 the header holds 32x64.
    QCOMPARE(QSize(field16(file, 8), field16(file, 10)), upright.size());
    const QImage shown = decodedFrame(file, 0, squish::kDxt1).convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i) {
        // The centre of each quadrant: for a 64x32 picture x is 16 or 48 and y is 8 or 24.
        const QPoint at((2 * (i % 2) + 1) * upright.width() / 4, (2 * (i / 2) + 1) * upright.height() / 4);
        // JPEG loses detail, so each point may be 24 steps off.
        QVERIFY2(near(shown.pixel(at), upright.pixel(at), 24),
                 qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(shown.pixel(at), 8, 16)
                                .arg(upright.pixel(at), 8, 16)));
    }
    const double mean = meanDifference(shown, upright);
    // The whole-picture mean catches a wrong turn that the four points could still pass.
    QVERIFY2(mean < 12, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
}

void TestVideoConvert::unreadableSource_data()
{
    QTest::addColumn<QString>("source");
    const QString text = mDir.filePath(QStringLiteral("text.mp4"));
    // A text file under a video's name.
    writeFileBytes(text, "This is no video at all.\n");
    QTest::newRow("missing") << mDir.filePath(QStringLiteral("missing.mp4"));
    QTest::newRow("not a video") << text;
    // A source with no video stream at all.
    QTest::newRow("audio only") << makeMedia(QStringLiteral("sound.wav"), {"-f", "lavfi", "-i", "sine=d=0.2"});
}

void TestVideoConvert::unreadableSource()
{
    QFETCH(QString, source);
    QVERIFY(!source.isEmpty());
    const QString out = mDir.filePath(QStringLiteral("unreadable.dxt"));
    const QString kept = mDir.filePath(QStringLiteral("kept.dxt"));
    // A file already at the output path, which a failed conversion must leave as it was.
    QVERIFY(writeFileBytes(kept, "old contents"));

    VideoConvert converter(source);
    QVERIFY(!converter.convert(out, 0, dxt1));
    // A failed conversion must set failed() and give a reason.
    QVERIFY(converter.failed());
    QVERIFY(!converter.errorString().isEmpty());
    // No output file is created when the source can't be read.
    QVERIFY(!QFile::exists(out));
    // The same failed converter refuses again, and the existing file is neither truncated nor
    // replaced.
    QVERIFY(!converter.convert(kept, 0, dxt1));
    QCOMPARE(fileBytes(kept), QByteArray("old contents"));
}

void TestVideoConvert::onlyPlainSourceIsRead_data()
{
    addInPlaceOfFileRows();
}

void TestVideoConvert::onlyPlainSourceIsRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, plain);
    const QString video = makeMedia(QStringLiteral("plain.nut"),
                                    {"-f", "lavfi", "-i", "testsrc2=s=16x8:r=25", "-frames:v", "2", "-c:v", "mpeg4"});
    QVERIFY(!video.isEmpty());
    // A folder of its own, so what makeInPlaceOfFile puts at the source path goes when the test
    // ends.
    QTemporaryDir folder;
    const QString named = makeInPlaceOfFile(kind, folder.filePath("named.mp4"), video);
    QVERIFY(!named.isEmpty());
    const QString out = folder.filePath(QStringLiteral("out.dxt"));

    PipeWatch pipe(named);
    VideoConvert converter(named);
    QCOMPARE(converter.convert(out, 0, dxt1), plain);
    // stop() must return false; its message names what true means: opening the source waited for a
    // writer.
    QVERIFY2(!pipe.stop(), "the source's opening waited for a writer");
    // An output exists only when the source was a plain file and was converted.
    QCOMPARE(QFileInfo::exists(out), plain);
    if (!plain)
        QCOMPARE(converter.errorString(),
                 "Couldn't open " + named + ": it is not a plain file (a folder, a pipe or a device) and is not read");
}

void TestVideoConvert::outputIsSource()
{
    const QString source = makeMedia(QStringLiteral("self.nut"),
                                     {"-f", "lavfi", "-i", "testsrc2=s=16x8:r=25", "-frames:v", "4", "-c:v", "mpeg4"});
    QVERIFY(!source.isEmpty());
    const QByteArray before = fileBytes(source);
    const QString link = mDir.filePath(QStringLiteral("link.dxt"));
    QVERIFY(QFile::link(source, link));
    // The source by its own path, by a symbolic link in mDir, and by a path with "/./" in it: each
    // must be refused.
    for (const QString &out : {source, link, QFileInfo(source).path() + QStringLiteral("/./self.nut")}) {
        VideoConvert converter(source);
        // The source is readable, so the refusal comes from the output path alone.
        QVERIFY(!converter.failed());
        QVERIFY(!converter.convert(out, 0, dxt1));
        QVERIFY(!converter.errorString().isEmpty());
        // Each refusal leaves the source's bytes untouched.
        QCOMPARE(fileBytes(source), before);
    }
}

void TestVideoConvert::abortKeepsPlayableFile_data()
{
    // The ffmpeg arguments that make each 200-picture source, and the signal
    // whose receiver stops the conversion.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arguments");
    // The count of updatePosition signals at which the receiver stops the conversion.
    QTest::addColumn<int>("stopAt");
    // Cut, as for a quit, rather than stopped.
    QTest::addColumn<bool>("cut");
    const QString mpeg4 = QStringLiteral("-f lavfi -i testsrc2=s=32x16:r=25 -frames:v 200 -c:v mpeg4");
    // MPEG-4 gives pictures early, so a stop at the 20th signal comes after some were written.
    QTest::newRow("MPEG-4") << "long.nut" << mpeg4 << 20 << false;
    // A decoder that holds pictures back before the first comes out.
    QTest::newRow("H.264") << "long.mp4"
                           << "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 200 -c:v libx264 -pix_fmt yuv420p" << 12
                           << false;
    // Long after the first pictures were written, the pictures in flight cut.
    QTest::newRow("MPEG-4, cut") << "long.nut" << mpeg4 << 100 << true;
}

void TestVideoConvert::abortKeepsPlayableFile()
{
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(int, stopAt);
    QFETCH(bool, cut);
    const QString source = makeMedia(name, arguments.split(' '));
    QVERIFY(!source.isEmpty());
    // The row's tag keeps each row's output apart.
    const QString out = mDir.filePath(QStringLiteral("aborted%1.dxt").arg(QTest::currentDataTag()));
    VideoConvert converter(source);
    // Stopped at the packet given, or the first after it once a picture was
    // written; no packet is read after it. Told on the converting thread,
    // as the conversion goes.
    int positions = 0;
    int stoppedAt = 0;
    int writtenAtStop = 0;
    connect(
        &converter, &VideoConvert::updatePosition, &converter,
        [&](qint64 total, qint64 position) {
            // total is the source file's size, and each position lies inside it.
            QCOMPARE(total, QFileInfo(source).size());
            QVERIFY(position >= 0 && position < total);
            // Returns until the stopAt-th signal, after the one stop, and while no picture has
            // been written, so the stop comes at the first signal that follows one picture
            // written.
            if (++positions < stopAt || stoppedAt > 0 || converter.frameCount() == 0)
                return;
            stoppedAt = positions;
            writtenAtStop = converter.frameCount();
            if (cut)
                converter.cutConvert();
            else
                converter.abortConvert();
        },
        Qt::DirectConnection);
    // Collects the warnings logged during the conversion.
    const WarningLog log;
    // Collects what the conversion prints on standard output.
    StandardOutput output;
    QVERIFY(output.isValid());
    const bool converted = converter.convert(out, 0, dxt1);
    const QByteArray printed = output.take();
    // A stopped conversion still succeeds: the pictures written stay as a file.
    QVERIFY2(converted, qPrintable(converter.errorString()));
    QVERIFY(stoppedAt >= stopAt);
    // No signal came after the stop, so no packet was read after it.
    QCOMPARE(positions, stoppedAt);
    const QByteArray file = fileBytes(out);
    QCOMPARE(file.left(4), QByteArray("VTXD"));
    // Pictures in flight may still be finished after the stop, so the file may hold more than were
    // written at it, but fewer than all 200.
    QVERIFY(framesIn(file) >= writtenAtStop && framesIn(file) < 200);
    QCOMPARE(framesIn(file), qint64(converter.frameCount()));
    // The size holds whole frames only, with no partial frame at the end.
    QCOMPARE(file.size(), 24 + framesIn(file) * frameBytes(file));
    // The log names the file and what it holds of the source: of the 200
    // pictures an MP4 file counts, or about as many as a film's length gives.
    const QString said =
        QStringLiteral("Conversion of %1 %2: %3 holds the first %4 of ")
            .arg(source, cut ? QStringLiteral("stopped for the quit") : QStringLiteral("cancelled"), out)
            .arg(framesIn(file));
    // The total is either "its 200 pictures" or "about" 199, 200 or 201 pictures.
    const QRegularExpression total(QStringLiteral("^(its 200|about (199|200|201)) pictures$"));
    const QStringList lines = WarningLog::messages();
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString &line) {
                             return line.startsWith(said) && total.match(line.mid(said.size())).hasMatch();
                         }),
             qPrintable(said + "...\n not in:\n" + lines.join('\n')));
    // Each picture kept is whole: the first shows the source's first.
    const QImage shown = decodedFrame(file, 0, squish::kDxt1).copy(QRect(QPoint(0, 0), converter.size()));
    const QImage reference = TestMedia::referencePicture(source, 0).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(reference.size(), shown.size());
    const double mean = meanDifference(shown, reference);
    QVERIFY2(mean < 12, qPrintable(QStringLiteral("mean difference %1").arg(mean)));

    // The progress on standard output: whole lines, one for each picture
    // written, the last one's count the pictures the file holds.
    QVERIFY2(!printed.contains('\r') && printed.endsWith('\n'), printed.right(200).constData());
    const QByteArray sourceName = QFileInfo(source).fileName().toUtf8();
    int counted = 0;
    for (const QByteArray &line : printed.split('\n')) {
        // Only frame lines count; a line that also holds " - size: " is of another form.
        if (!line.contains(" - frame: ") || line.contains(" - size: "))
            continue;
        // Each counted line must read exactly "name - frame: N", N rising by one from 1.
        QCOMPARE(line, sourceName + " - frame: " + QByteArray::number(++counted));
    }
    QCOMPARE(counted, converter.frameCount());
}

void TestVideoConvert::abortBeforeFirstPicture()
{
    const QString source = makeMedia(QStringLiteral("long.nut"),
                                     QString("-f lavfi -i testsrc2=s=32x16:r=25 -frames:v 200 -c:v mpeg4").split(' '));
    QVERIFY(!source.isEmpty());
    const QString out = mDir.filePath(QStringLiteral("abortedatonce.dxt"));
    VideoConvert converter(source);
    // Stops at the first signal, before any picture is finished.
    connect(&converter, &VideoConvert::updatePosition, &converter, &VideoConvert::abortConvert, Qt::DirectConnection);
    // QTest fails the test if this exact warning is not logged.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Nothing converted from %1 (the conversion was stopped before its "
                                                   "first picture was finished); %2 not written")
                                        .arg(source, out)));
    // With no picture, the conversion fails, as unreadable sources do.
    QVERIFY(!converter.convert(out, 0, dxt1));
    QCOMPARE(converter.frameCount(), 0);
    QVERIFY(converter.errorString().contains("stopped before its first picture was finished"));
    QVERIFY(!QFileInfo::exists(out));
    // No file whose name starts with the output's, hidden ones included, is left in the folder.
    QCOMPARE(QDir(mDir.path()).entryList({"abortedatonce.dxt*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestVideoConvert::threadsGiveSameBytes()
{
    const QString source =
        makeMedia(QStringLiteral("busy.nut"),
                  {"-f", "lavfi", "-i", "testsrc2=s=200x120:r=25", "-frames:v", "5", "-c:v", "mpeg4"});
    QVERIFY(!source.isEmpty());
    QByteArray first;
    // The same source with 1, 3 and 8 threads must give the same bytes; 200x120 is 50x30 = 1500
    // blocks, 24000 bytes a DXT5 frame.
    for (int threads : {1, 3, 8}) {
        const QString out = mDir.filePath(QStringLiteral("threads%1.dxt").arg(threads));
        VideoConvert converter(source);
        converter.setThreads(threads);
        QVERIFY(converter.convert(out, 0, dxt5 | 0x08));
        const QByteArray file = fileBytes(out);
        QCOMPARE(framesIn(file), qint64(5));
        // The first run's bytes are what the later runs must match.
        if (first.isEmpty())
            first = file;
        QVERIFY2(file == first, qPrintable(QStringLiteral("%1 threads").arg(threads)));
    }
}

// Each band of block rows is compressed by a thread of its own into its own
// place: the first picture read back from the file shows the source's
// picture, block row by block row.
void TestVideoConvert::bandsKeepTheirPlace()
{
    const QString source =
        makeMedia(QStringLiteral("bands.nut"),
                  {"-f", "lavfi", "-i", "testsrc2=s=200x120:r=25", "-frames:v", "2", "-c:v", "ffv1"});
    QVERIFY(!source.isEmpty());
    const QString out = mDir.filePath(QStringLiteral("bands.dxt"));
    VideoConvert converter(source);
    converter.setThreads(4);
    QVERIFY(converter.convert(out, 0, dxt1 | 0x08));
    const QByteArray file = fileBytes(out);
    QCOMPARE(framesIn(file), qint64(2));
    QImage shown(200, 120, QImage::Format_RGBA8888);
    // The first frame starts right after the header; 200x120 is whole blocks, so nothing is
    // padded.
    squish::DecompressImage(shown.bits(), 200, 120, file.constData() + 24, squish::kDxt1);
    const QImage reference = TestMedia::referencePicture(source, 0).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(reference.size(), shown.size());
    // Each of the 30 block rows is checked on its own, so a band written into the wrong place
    // fails at its row even where the whole picture's mean would pass.
    for (int row = 0; row < 120 / 4; ++row) {
        qint64 difference = 0;
        for (int y = row * 4; y < row * 4 + 4; ++y) {
            for (int x = 0; x < 200; ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = reference.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        // DXT1 keeps each channel within a few steps on average.
        const double mean = double(difference) / (4 * 200 * 3);
        QVERIFY2(mean < 12, qPrintable(QStringLiteral("block row %1: mean difference %2").arg(row).arg(mean)));
    }
}

// Every thread the conversion runs on, the decoder's and the compression's,
// runs at the lowest priority, as the system shows it, while the caller's
// keeps its own; the file holds, byte for byte, what libsquish makes of each
// block of the source's lossless pictures.
void TestVideoConvert::threadsYieldToTheOutput()
{
    const int frames = 12;
    const QString source = makeMedia(QStringLiteral("yield.nut"),
                                     {"-f", "lavfi", "-i", "testsrc2=s=200x120:r=25", "-frames:v",
                                      QString::number(frames), "-c:v", "ffv1", "-pix_fmt", "bgr0"});
    QVERIFY(!source.isEmpty());
    const QString out = mDir.filePath(QStringLiteral("yield.dxt"));
    // Threads there before the conversion are not counted as its own.
    const QList<qint64> before = ThreadPolicy::threads();
    // The threads that came with the conversion, and the policy each had.
    QHash<qint64, int> seen;
    VideoConvert converter(source);
    converter.setThreads(4);
    connect(
        &converter, &VideoConvert::updatePosition, this,
        [&seen, &before]() {
            for (qint64 thread : ThreadPolicy::threads()) {
                const int policy = ThreadPolicy::of(thread);
                // A thread that has ended by the time its policy is read is left out.
                if (!before.contains(thread) && policy != ThreadPolicy::Gone)
                    seen.insert(thread, policy);
            }
        },
        Qt::DirectConnection);
    QVERIFY(converter.convert(out, 0, dxt1 | rangeFit));
    // At least the thread that decodes and one that compresses.
    QVERIFY2(seen.size() >= 2, qPrintable(QStringLiteral("%1 threads seen").arg(seen.size())));
    for (auto thread = seen.cbegin(); thread != seen.cend(); ++thread)
        QVERIFY2(thread.value() == ThreadPolicy::Lowest,
                 qPrintable(QStringLiteral("thread %1 of policy %2").arg(thread.key()).arg(thread.value())));
    // The caller's thread keeps the program's policy after the conversion.
    QCOMPARE(ThreadPolicy::of(ThreadPolicy::currentThread()), ThreadPolicy::Program);

    const QByteArray file = fileBytes(out);
    QCOMPARE(framesIn(file), qint64(frames));
    // The perceptual metric the file's flags ask for.
    float metric[3] = {0.2126f, 0.7152f, 0.0722f};
    for (int index = 0; index < frames; ++index) {
        const QImage picture = TestMedia::referencePicture(source, index).convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(picture.size(), QSize(200, 120));
        QByteArray expected;
        for (int row = 0; row < 120 / 4; ++row) {
            for (int column = 0; column < 200 / 4; ++column) {
                // A 4x4 block of RGBA: 16 bytes a row, 64 in all.
                uchar pixels[16 * 4];
                for (int y = 0; y < 4; ++y)
                    std::memcpy(pixels + y * 16, picture.constScanLine(row * 4 + y) + column * 16, 16);
                char block[8];
                squish::Compress(pixels, block, squish::kDxt1 | squish::kColourRangeFit, metric);
                // Blocks are appended row by row, left to right, as the frame lays them out; 1500
                // blocks of 8 bytes give 12000 bytes a frame.
                expected.append(block, 8);
            }
        }
        // The frame must match byte for byte, not only within a tolerance.
        QVERIFY2(file.mid(24 + index * frameBytes(file), frameBytes(file)) == expected,
                 qPrintable(QStringLiteral("picture %1").arg(index)));
    }
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestVideoConvert)
#include "tst_videoconvert.moc"
