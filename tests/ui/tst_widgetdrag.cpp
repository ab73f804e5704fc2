/*
 * Checks WidgetDrag in two ways: the targets it reports after a resize are compared with
 * rectangles built here from the size, and the widget is rendered into an image to confirm their
 * outlines are painted. A separate test confirms that the press position it stores is not changed
 * by a later release or move.
 */
#include "app/app.h"
#include "testenvironment.h"
#include "ui/widgetdrag.h"

#include <QImage>
#include <QtTest>

// The nine drag targets: every seventh of the size, the second, fourth and
// sixth rows and columns, drawn in blue; a press is remembered.
class TestWidgetDrag : public QObject
{
    Q_OBJECT

private slots:
    void targetsFollowTheSize_data();
    void targetsFollowTheSize();
    void pressIsRemembered();
};

void TestWidgetDrag::targetsFollowTheSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("targets");
    // 75 / 7 = 10 and 36 / 7 = 5: what is left over is no target.
    const auto cell = [](int row, int column, int w, int h) {
        // A QRect built from two points includes its bottom-right point, so each cell spans w + 1
        // by h + 1 pixels. For example, row 2, column 4 with a 10 by 5 cell gives (30,5) to
        // (40,10).
        return QRect(QPoint((column - 1) * w, (row - 1) * h), QPoint(column * w, row * h));
    };
    QList<QRect> small, wide;
    for (int row : {2, 4, 6}) {
        for (int column : {2, 4, 6}) {
            small << cell(row, column, 10, 10);
            wide << cell(row, column, 10, 5);
        }
    }
    QTest::newRow("70 by 70") << QSize(70, 70) << small;
    QTest::newRow("75 by 36") << QSize(75, 36) << wide;
}

void TestWidgetDrag::targetsFollowTheSize()
{
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, targets);
    WidgetDrag widget;
    widget.resize(size);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.targets(), targets);

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    const QRgb blue = qRgb(0, 0, 255);
    // The top-left corner, the middle of the top edge and the middle of the left edge are sampled,
    // which checks the outline rather than a filled rectangle.
    for (const QRect &target : targets) {
        QCOMPARE(image.pixel(target.topLeft()), blue);
        QCOMPARE(image.pixel(target.center().x(), target.top()), blue);
        QCOMPARE(image.pixel(target.left(), target.center().y()), blue);
    }
    // Inside the middle target, and outside the whole grid, nothing is drawn.
    const QRect middle = targets.at(4);
    QCOMPARE(image.pixel(middle.center()), widget.palette().window().color().rgb());
    // Pixel (0,0) lies in row 1, column 1, which holds no target.
    QCOMPARE(image.pixel(0, 0), widget.palette().window().color().rgb());
}

void TestWidgetDrag::pressIsRemembered()
{
    WidgetDrag widget;
    widget.resize(70, 70);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(33, 14));
    QCOMPARE(widget.pressPosition(), QPoint(33, 14));
    // The press position must still be the one recorded at the press.
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QTest::mouseMove(&widget, QPoint(50, 50));
    QCOMPARE(widget.pressPosition(), QPoint(33, 14));
}

QUENWICK_TEST_MAIN(TestWidgetDrag)
#include "tst_widgetdrag.moc"
