#include "app/app.h"
#include "app/pooltask.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/mediainput.h"

#include <QSemaphore>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

// How FFmpeg reads a media file through MediaInput: once the task that reads
// it is called off, or the application quits, the reading stops at its next
// read from the file, as FFmpeg's own file reader stops at its interrupt.
class TestMediaInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readingStopsAtItsNextRead_data();
    void readingStopsAtItsNextRead();

private:
    TestMedia mMedia;
    QString mFilm;
    int mPackets = 0;
};

namespace {

// The packets av_read_frame hands out until it fails.
int readPackets(AVFormatContext *format)
{
    AVPacket *packet = av_packet_alloc();
    int count = 0;
    while (packet && av_read_frame(format, packet) >= 0) {
        av_packet_unref(packet);
        ++count;
    }
    av_packet_free(&packet);
    return count;
}

} // namespace

void TestMediaInput::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // 4 s of pictures each coded alone, each larger than what the reader
    // takes from the file at a time: every packet needs reads of its own.
    mFilm = mMedia.make(
        "film.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=960x540:rate=25", "-t", "4", "-c:v", "mpeg4", "-q:v", "1", "-g", "1"});
    QVERIFY(!mFilm.isEmpty());
    AVFormatContext *format = nullptr;
    QVERIFY(MediaInput::open(&format, mFilm) >= 0);
    mPackets = readPackets(format);
    MediaInput::close(&format);
    QCOMPARE(mPackets, 100);
}

void TestMediaInput::readingStopsAtItsNextRead_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::newRow("task called off") << false;
    // Last: the tasks stay closed for the rest of the process.
    QTest::newRow("application quits") << true;
}

void TestMediaInput::readingStopsAtItsNextRead()
{
    QFETCH(bool, quitting);
    QSemaphore started;
    QSemaphore stopped;
    // A called-off task's result is dropped: the count comes back here.
    int afterStop = -1;
    QFuture<bool> task = PoolTask<bool>::start([&]() {
        AVFormatContext *format = nullptr;
        const bool opened = MediaInput::open(&format, mFilm) >= 0;
        AVPacket *packet = av_packet_alloc();
        const bool read = opened && packet && av_read_frame(format, packet) >= 0;
        av_packet_free(&packet);
        started.release();
        stopped.acquire();
        if (read)
            afterStop = readPackets(format);
        if (opened)
            MediaInput::close(&format);
        return read;
    });
    QVERIFY(started.tryAcquire(1, 30000));
    if (quitting)
        PoolTasks::beginClosing();
    else
        task.cancel();
    stopped.release();
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    // What the reader holds already may still come, never a packet that
    // needs another read.
    QVERIFY2(afterStop >= 0 && afterStop <= 1,
             qPrintable(QStringLiteral("%1 of the %2 packets read after the stop").arg(afterStop).arg(mPackets - 1)));
}

QUENWICK_TEST_MAIN(TestMediaInput)
#include "tst_mediainput.moc"
