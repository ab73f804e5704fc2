#include "app/app.h"
#include "testenvironment.h"
#include "textures/mediabudget.h"

#include <QLocale>
#include <QtTest>

// The reason a file that claims more than the budget is refused: its two
// sizes never read the same.
class TestMediaBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void memoryRefusal_data();
    void memoryRefusal();
};

void TestMediaBudget::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestMediaBudget::memoryRefusal_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("reason");
    const QString what = QStringLiteral("its pictures");
    QTest::newRow("the whole budget") << qint64(1073741824) << QString();
    QTest::newRow("twice the budget") << qint64(
        2147483648) << what + " would take 2.00 GiB of memory, more than the 1.00 GiB one file may take";
    // Two pictures of 11600 x 11600, decoded and shown.
    QTest::newRow("a quarter of a percent over")
        << qint64(1076480000) << what + " would take 1.003 GiB of memory, more than the 1.000 GiB one file may take";
    QTest::newRow("60,000 bytes over") << qint64(
        1073801824) << what + " would take 1.0001 GiB of memory, more than the 1.0000 GiB one file may take";
    QTest::newRow("one byte over") << qint64(1073741825)
                                   << what
            + " would take 1,073,741,825 bytes of memory, more than the 1,073,741,824 bytes one file may take";
}

void TestMediaBudget::memoryRefusal()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, reason);
    QCOMPARE(MediaBudget::memoryRefusal(QStringLiteral("its pictures"), bytes, qint64(1) << 30), reason);
}

QUENWICK_TEST_MAIN(TestMediaBudget)
#include "tst_mediabudget.moc"
