#include "app/app.h"
#include "testenvironment.h"
#include "textures/thumbnailscaler.h"

#include <QPainter>
#include <QtTest>

// A tile's small picture of a large picture: the size and format QImage's
// smooth scaling would give, and the colours of the regions it averages.
class TestThumbnailScaler : public QObject
{
    Q_OBJECT

private slots:
    void scale_data();
    void scale();
};

void TestThumbnailScaler::scale_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("tile");
    QTest::newRow("small, wide") << QSize(80, 40) << QImage::Format_RGB888 << QSize(50, 25);
    QTest::newRow("large, wide") << QSize(4000, 3000) << QImage::Format_ARGB32 << QSize(50, 38);
    QTest::newRow("large, tall") << QSize(1001, 3003) << QImage::Format_RGB888 << QSize(17, 50);
    QTest::newRow("large, a row") << QSize(3000, 3) << QImage::Format_RGBA8888 << QSize(50, 1);
}

void TestThumbnailScaler::scale()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(QSize, tile);
    // Left half red, right half blue, the lower quarter green, opaque.
    QImage picture(size, format);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    painter.fillRect(QRect(0, size.height() * 3 / 4, size.width(), size.height() - size.height() * 3 / 4), Qt::green);
    painter.end();

    const QImage small = ThumbnailScaler::scale(picture.constBits(), size, picture.bytesPerLine(), format, 50);
    const QImage reference = size.height() > size.width() ? picture.scaledToHeight(50, Qt::SmoothTransformation)
                                                          : picture.scaledToWidth(50, Qt::SmoothTransformation);
    QCOMPARE(small.size(), tile);
    QCOMPARE(reference.size(), tile);
    QCOMPARE(small.format(), reference.format());
    // Away from the edges between regions, each region's own colour, as
    // QImage's smooth scaling of the whole picture has it.
    const QList<QPointF> points{{0.2, 0.3}, {0.8, 0.3}, {0.5, 0.95}};
    for (const QPointF &point : points) {
        const QPoint at(int(point.x() * tile.width()), int(point.y() * tile.height()));
        const QRgb ours = small.pixel(at);
        const QRgb qts = reference.pixel(at);
        for (int shift : {0, 8, 16, 24})
            QVERIFY2(
                qAbs(int((ours >> shift) & 0xff) - int((qts >> shift) & 0xff)) <= 2,
                qPrintable(
                    QStringLiteral("at %1,%2: %3, not %4").arg(at.x()).arg(at.y()).arg(ours, 8, 16).arg(qts, 8, 16)));
    }
    if (tile.height() >= 8) {
        QCOMPARE(small.pixel(tile.width() / 5, tile.height() / 3), QColor(Qt::red).rgb());
        QCOMPARE(small.pixel(tile.width() * 4 / 5, tile.height() / 3), QColor(Qt::blue).rgb());
    }
}

QUENWICK_TEST_MAIN(TestThumbnailScaler)
#include "tst_thumbnailscaler.moc"
