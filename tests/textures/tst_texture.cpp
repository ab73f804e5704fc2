/*
 * Tests the texture base through TestTexture: use counts held at zero or above, the fraction of
 * storage the image fills, the construction timestamp, and a playback clock driven by update,
 * pause, play and rewind. The data-driven tests feed each row through QFETCH. The clock test
 * replays a row's steps in order, setting the global time before each one, then reads the pause
 * state and frame offset at a final time. Slots are reached by name through Qt's meta-object
 * system, and their declared order is checked too.
 */
#include "app/app.h"
#include "globaltime.h"
#include "media/testtexture.h"
#include "testenvironment.h"

#include <QDateTime>

// The texture base as brushes and plug-ins see it: use counts, the used
// fraction of the storage, the last-update time, the playback clock that
// pause, play and rewind keep, and slots that run the kind's overrides.
class TestTextureBase : public QObject
{
    Q_OBJECT

private slots:
    void addUseNeverGoesBelowZero_data();
    void addUseNeverGoesBelowZero();
    void usedFraction_data();
    void usedFraction();
    void newTextureIsStampedNowAndUnused();
    void playbackClock_data();
    void playbackClock();
    void slotsByNameRunTheKindsOverrides();
    void volumeIsStoredBySlot();
};

void TestTextureBase::addUseNeverGoesBelowZero_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("one more") << 0 << 1 << 1;
    QTest::newRow("two more") << 2 << 2 << 4;
    QTest::newRow("last one less") << 1 << -1 << 0;
    QTest::newRow("less than none") << 0 << -1 << 0;
    // Three less five would be minus two; the count stops at zero instead.
    QTest::newRow("far below") << 3 << -5 << 0;
}

void TestTextureBase::addUseNeverGoesBelowZero()
{
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    TestTexture texture;
    // A fresh texture starts at zero uses, so start becomes the count before delta is applied.
    texture.addUse(start);
    QCOMPARE(texture.addUse(delta), expected);
    QCOMPARE(texture.useCount(), expected);
}

void TestTextureBase::usedFraction_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("storage");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("unpadded") << QSize(200, 100) << QSize(200, 100) << QSizeF(1, 1);
    // Both sides come out the same: 200 / 256 = 0.78125 and 100 / 128 = 0.78125.
    QTest::newRow("power of two") << QSize(200, 100) << QSize(256, 128) << QSizeF(0.78125, 0.78125);
    // Only the rows are padded: 30 / 32 = 0.9375, and the width stays at 1.
    QTest::newRow("padded rows") << QSize(64, 30) << QSize(64, 32) << QSizeF(1, 0.9375);
    QTest::newRow("nothing loaded") << QSize() << QSize() << QSizeF(1, 1);
    // A storage side of zero would divide by zero, so the expected fraction falls back to 1 by 1.
    // The same holds when no image is loaded.
    QTest::newRow("no storage yet") << QSize(200, 100) << QSize(0, 0) << QSizeF(1, 1);
    QTest::newRow("zero-high storage") << QSize(200, 100) << QSize(256, 0) << QSizeF(1, 1);
    QTest::newRow("image failed to load") << QSize() << QSize(256, 128) << QSizeF(1, 1);
}

void TestTextureBase::usedFraction()
{
    QFETCH(QSize, image);
    QFETCH(QSize, storage);
    QFETCH(QSizeF, expected);
    // An empty size gives a null QImage, which stands for an image that is not loaded or failed to
    // load.
    const QImage picture = image.isEmpty() ? QImage() : QImage(image, QImage::Format_ARGB32);
    TestTexture texture(picture, storage);
    QCOMPARE(texture.usedFraction(), expected);
}

void TestTextureBase::newTextureIsStampedNowAndUnused()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    TestTexture texture;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The stamp is read between two clock readings taken around construction. It must lie between
    // them, in milliseconds since the epoch.
    QVERIFY(texture.lastUpdate() >= before && texture.lastUpdate() <= after);
    QCOMPARE(texture.useCount(), 0);
    QVERIFY(texture.parent() == nullptr);
}

void TestTextureBase::playbackClock_data()
{
    // Each step is "operation global-time"; update stands for the tick of a
    // time-based kind. frameOffset is where position 0 lies at the end.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<qint64>("frameOffset");
    QTest::newRow("before the first update") << QStringList() << qint64(700) << false << qint64(700);
    QTest::newRow("first update sets the origin")
        << QStringList{"update 1000"} << qint64(1500) << false << qint64(1000);
    // The position at 1300 is 1300 - 1000 = 300. At 2000, an offset of 1700 still gives 2000 -
    // 1700 = 300.
    QTest::newRow("pause holds the position")
        << QStringList{"update 1000", "pause 1300"} << qint64(2000) << true << qint64(1700);
    QTest::newRow("second pause keeps the first")
        << QStringList{"update 1000", "pause 1300", "pause 1800"} << qint64(2000) << true << qint64(1700);
    // Play at 2000 carries on from 300 with the offset kept at 1700, so the position at 2500 is
    // 800.
    QTest::newRow("play carries on from the pause")
        << QStringList{"update 1000", "pause 1300", "play 2000"} << qint64(2500) << false << qint64(1700);
    QTest::newRow("play while playing changes nothing")
        << QStringList{"update 1000", "play 1300"} << qint64(2500) << false << qint64(1000);
    // Update at 1500 does not resume: the offset 1300 holds the position at 1600 - 1300 = 300.
    QTest::newRow("update while paused keeps the pause")
        << QStringList{"update 1000", "pause 1300", "update 1500"} << qint64(1600) << true << qint64(1300);
    QTest::newRow("rewind restarts at the next update")
        << QStringList{"update 1000", "rewind 1200", "update 1400"} << qint64(1600) << false << qint64(1400);
    // After the paused rewind, the offset follows the current time (1900), so the position stays
    // at 0.
    QTest::newRow("rewind while paused shows position 0 and stays paused")
        << QStringList{"update 1000", "pause 1300", "rewind 1400", "update 1500"} << qint64(1900) << true
        << qint64(1900);
    QTest::newRow("play after a paused rewind starts at 0")
        << QStringList{"update 1000", "pause 1300", "rewind 1400", "update 1500", "play 2000"} << qint64(2100) << false
        << qint64(2000);
    // An update earlier than the origin of 1000 moves the origin back to 400.
    QTest::newRow("time going back restarts")
        << QStringList{"update 1000", "update 400"} << qint64(600) << false << qint64(400);
}

void TestTextureBase::playbackClock()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, now);
    QFETCH(bool, paused);
    QFETCH(qint64, frameOffset);
    TestTexture texture;
    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        const qint64 time = parts.at(1).toLongLong();
        // The named slots take no time argument, so each step sets the global time before it runs.
        setGlobalTime(time);
        // Every other operation runs the slot of that name, and the QVERIFY fails if no such slot
        // exists.
        if (parts.at(0) == "update")
            texture.update(time, false);
        else
            QVERIFY(QMetaObject::invokeMethod(&texture, parts.at(0).toLatin1().constData()));
    }
    setGlobalTime(now);
    QCOMPARE(texture.isPaused(), paused);
    QCOMPARE(texture.frameOffset(), frameOffset);
}

void TestTextureBase::slotsByNameRunTheKindsOverrides()
{
    TestTexture texture;
    // The call goes through a Texture pointer, yet rewindCount shows that TestTexture's override
    // ran.
    Texture *base = &texture;
    QVERIFY(QMetaObject::invokeMethod(base, "rewind"));
    QCOMPARE(texture.rewindCount(), 1);
    // The slots keep their order: plug-ins compiled against it find them by index.
    const QMetaObject &meta = Texture::staticMetaObject;
    const int first = meta.indexOfSlot("pause()");
    QVERIFY(first >= 0);
    QCOMPARE(meta.indexOfSlot("play()"), first + 1);
    QCOMPARE(meta.indexOfSlot("rewind()"), first + 2);
    QCOMPARE(meta.indexOfSlot("setVolume(double)"), first + 3);
}

void TestTextureBase::volumeIsStoredBySlot()
{
    TestTexture texture;
    // A new texture's volume starts at 1.0.
    QCOMPARE(texture.volume(), 1.0);
    QVERIFY(QMetaObject::invokeMethod(&texture, "setVolume", Q_ARG(double, 0.25)));
    QCOMPARE(texture.volume(), 0.25);
}

QUENWICK_TEST_MAIN(TestTextureBase)
#include "tst_texture.moc"
