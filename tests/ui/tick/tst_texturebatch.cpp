/*
 * Drives TextureBatch::next with a batch size and a list length per tick and checks which indexes
 * it returns. A row's counts go in order to one TextureBatch, so the cursor it keeps carries from
 * tick to tick. Every returned index must lie inside that tick's list, and the ticks are then
 * joined into one string to compare.
 */
#include "ui/tick/texturebatch.h"

#include <QtTest>

// Which textures of the updating list each tick advances: all of them, or a
// rotating batch that survives a list that shrinks or empties.
class TestTextureBatch : public QObject
{
    Q_OBJECT

private slots:
    void rotation_data();
    void rotation();
};

namespace {

// "1 2 3|4 0 1": the indexes of each tick.
QString describe(const QVector<QVector<int>> &ticks)
{
    QStringList parts;
    for (const QVector<int> &tick : ticks) {
        QStringList indexes;
        for (int index : tick)
            indexes << QString::number(index);
        parts << indexes.join(' ');
    }
    // An empty tick leaves an empty part, so a list that empties and refills reads "1 2 0||1 2 0".
    return parts.join('|');
}

} // namespace

void TestTextureBatch::rotation_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("expected");
    // Batch 2 takes three indexes a tick, starting after index 0: 1 2 3, then 4 wraps round to 0
    // 1, then 2 3 4.
    QTest::newRow("batch 2, five textures: three at a time, from index 1")
        << 2 << QList<int>{5, 5, 5} << "1 2 3|4 0 1|2 3 4";
    QTest::newRow("batch 2, two textures: both, each once") << 2 << QList<int>{2, 2} << "1 0|0 1";
    QTest::newRow("batch 0: every texture in list order") << 0 << QList<int>{3, 4} << "0 1 2|0 1 2 3";
    QTest::newRow("batch 0, empty list") << 0 << QList<int>{0} << "";
    // After 1 2 and 3 4 the cursor is past the two-texture list, so the third tick starts again at
    // 0.
    QTest::newRow("list shrinks below the cursor") << 1 << QList<int>{5, 5, 2} << "1 2|3 4|0 1";
    QTest::newRow("list shrinks to the cursor") << 1 << QList<int>{4, 3} << "1 2|0 1";
    QTest::newRow("list empties and refills") << 2 << QList<int>{3, 0, 3} << "1 2 0||1 2 0";
}

void TestTextureBatch::rotation()
{
    QFETCH(int, batch);
    QFETCH(QList<int>, counts);
    QFETCH(QString, expected);

    TextureBatch rotation;
    QVector<QVector<int>> ticks;
    for (int count : counts) {
        // Each index is checked against this tick's count first, so an out-of-range index fails
        // with its own value printed.
        const QVector<int> indexes = rotation.next(count, batch);
        for (int index : indexes)
            QVERIFY2(index >= 0 && index < count, qPrintable(QString::number(index)));
        ticks << indexes;
    }
    QCOMPARE(describe(ticks), expected);
}

QTEST_APPLESS_MAIN(TestTextureBatch)
#include "tst_texturebatch.moc"
