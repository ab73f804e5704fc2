#include "app/app.h"
#include "testenvironment.h"
#include "testtexture.h"

#include <QDateTime>

// The texture base as brushes see it: use counts, the used fraction of the
// storage and the last-update time.
class TestTextureBase : public QObject
{
    Q_OBJECT

private slots:
    void addUseNeverGoesBelowZero_data();
    void addUseNeverGoesBelowZero();
    void usedFraction_data();
    void usedFraction();
    void newTextureIsStampedNowAndUnused();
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
    QTest::newRow("far below") << 3 << -5 << 0;
}

void TestTextureBase::addUseNeverGoesBelowZero()
{
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    TestTexture texture;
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
    QTest::newRow("power of two") << QSize(200, 100) << QSize(256, 128) << QSizeF(0.78125, 0.78125);
    QTest::newRow("padded rows") << QSize(64, 30) << QSize(64, 32) << QSizeF(1, 0.9375);
    QTest::newRow("nothing loaded") << QSize() << QSize() << QSizeF(1, 1);
    QTest::newRow("no storage yet") << QSize(200, 100) << QSize(0, 0) << QSizeF(1, 1);
    QTest::newRow("zero-high storage") << QSize(200, 100) << QSize(256, 0) << QSizeF(1, 1);
    QTest::newRow("image failed to load") << QSize() << QSize(256, 128) << QSizeF(1, 1);
}

void TestTextureBase::usedFraction()
{
    QFETCH(QSize, image);
    QFETCH(QSize, storage);
    QFETCH(QSizeF, expected);
    const QImage picture = image.isEmpty() ? QImage() : QImage(image, QImage::Format_ARGB32);
    TestTexture texture(picture, storage);
    QCOMPARE(texture.usedFraction(), expected);
}

void TestTextureBase::newTextureIsStampedNowAndUnused()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    TestTexture texture;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(texture.lastUpdate() >= before && texture.lastUpdate() <= after);
    QCOMPARE(texture.useCount(), 0);
    QVERIFY(texture.parent() == nullptr);
}

QUENWICK_TEST_MAIN(TestTextureBase)
#include "tst_texture.moc"
