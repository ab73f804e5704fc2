/*
 * Checks how FlowLayout places fixed-size tiles. heightForWidth only measures the rows a width
 * would need and moves no widget. setGeometry then places the tiles left to right, wrapping to a
 * new row when the next tile would pass the right edge. Further cases cover an empty layout,
 * indices out of range, and a spacing of -1, which is taken from the style or from a parent
 * layout.
 */
#include "panels/library/flowlayout.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QStyle>

// Lets a QList<QRect> be a test-data column, which the expected rectangles need.
Q_DECLARE_METATYPE(QList<QRect>)

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void emptyLayout();
    void outOfRangeIndices();
    void styleSpacing();
};

void TestFlowLayout::geometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("tileWidths");
    QTest::addColumn<QList<QRect>>("expected");
    QTest::addColumn<int>("height");
    // With margins and spacings of 2, the tiles start at x 2, 54 and 106; a fourth at 158 would
    // run to 207, past the right edge at 157, so it wraps to y 54, and the height is 2 + 50 + 2 +
    // 50 + 2 = 106.
    QTest::newRow("five tiles in 160")
        << 160 << QList<int>{50, 50, 50, 50, 50}
        << QList<QRect>{{2, 2, 50, 50}, {54, 2, 50, 50}, {106, 2, 50, 50}, {2, 54, 50, 50}, {54, 54, 50, 50}} << 106;
    // The effective rectangle runs from pixel 2 to 51.
    QTest::newRow("tile as wide as the row")
        << 54 << QList<int>{50, 50} << QList<QRect>{{2, 2, 50, 50}, {2, 54, 50, 50}} << 106;
    // The third tile would end at pixel 155, past the right edge 154.
    QTest::newRow("third tile wraps in 157")
        << 157 << QList<int>{50, 50, 50} << QList<QRect>{{2, 2, 50, 50}, {54, 2, 50, 50}, {2, 54, 50, 50}} << 106;
    // The 200-wide tile can't sit beside the first, so it takes row two although it overflows; the
    // last tile doesn't fit after it and takes row three: 3 × 50 + 4 × 2 = 158.
    QTest::newRow("wider than the row takes a row of its own")
        << 100 << QList<int>{30, 200, 30} << QList<QRect>{{2, 2, 30, 50}, {2, 54, 200, 50}, {2, 106, 30, 50}} << 158;
}

void TestFlowLayout::geometry()
{
    QFETCH(int, width);
    QFETCH(QList<int>, tileWidths);
    QFETCH(QList<QRect>, expected);
    QWidget container;
    auto *layout = new FlowLayout(2, 2, 2);
    container.setLayout(layout);
    QList<QWidget *> tiles;
    for (int tileWidth : tileWidths) {
        auto *tile = new QWidget;
        tile->setFixedSize(tileWidth, 50);
        layout->addWidget(tile);
        tiles << tile;
    }
    QTEST(layout->heightForWidth(width), "height");
    // heightForWidth only measures: every tile is still at 0,0, where it was before any placement.
    for (QWidget *tile : tiles)
        QCOMPARE(tile->geometry(), QRect(0, 0, tile->width(), 50));
    // Only setGeometry moves tiles; 400 is taller than any row set here needs.
    layout->setGeometry(QRect(0, 0, width, 400));
    for (int i = 0; i < tiles.size(); ++i)
        QCOMPARE(tiles.at(i)->geometry(), expected.at(i));
}

void TestFlowLayout::emptyLayout()
{
    QWidget container;
    auto *layout = new FlowLayout(2, 2, 2);
    container.setLayout(layout);
    // With no items the height is just the top and bottom margins, 2 + 2.
    QCOMPARE(layout->heightForWidth(100), 4);
    QCOMPARE(layout->minimumSize(), QSize(3, 3));
    QCOMPARE(layout->sizeHint(), QSize(3, 3));
    QVERIFY(layout->hasHeightForWidth());
    // An empty Orientations means the layout asks for no extra space in either direction.
    QCOMPARE(layout->expandingDirections(), Qt::Orientations());
}

void TestFlowLayout::outOfRangeIndices()
{
    QWidget container;
    auto *layout = new FlowLayout(&container, 2, 2, 2);
    layout->addWidget(new QWidget);
    // Indices below zero or at count() give null, and takeAt then removes nothing, so the one
    // widget stays.
    QCOMPARE(layout->itemAt(-1), nullptr);
    QCOMPARE(layout->takeAt(layout->count()), nullptr);
    QCOMPARE(layout->takeAt(-1), nullptr);
    QCOMPARE(layout->count(), 1);
}

void TestFlowLayout::styleSpacing()
{
    QWidget container;
    // Until the layout has a parent, -1 stays unresolved and is reported as is.
    auto *layout = new FlowLayout(-1, -1, -1);
    QCOMPARE(layout->horizontalSpacing(), -1);
    container.setLayout(layout);
    // On a widget's own layout, -1 takes the style's layout spacing metrics.
    QCOMPARE(layout->horizontalSpacing(),
             container.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &container));
    QCOMPARE(layout->verticalSpacing(),
             container.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &container));
    QWidget outer;
    auto *parentLayout = new QVBoxLayout(&outer);
    parentLayout->setSpacing(7);
    // When nested in another layout, the unresolved spacings take the parent layout's spacing of 7
    // rather than the style's.
    auto *nested = new FlowLayout(-1, -1, -1);
    parentLayout->addLayout(nested);
    QCOMPARE(nested->horizontalSpacing(), 7);
    QCOMPARE(nested->verticalSpacing(), 7);
}

QUENWICK_TEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
