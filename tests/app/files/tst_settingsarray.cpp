#include "app/app.h"
#include "app/files/settingsarray.h"
#include "app/files/settingsformat.h"
#include "filebytes.h"
#include "testenvironment.h"
#include "warninglog.h"

#include <QSettings>
#include <QTemporaryDir>

class TestSettingsArray : public QObject
{
    Q_OBJECT

private slots:
    void readsTheElementsTheFileHolds_data();
    void readsTheElementsTheFileHolds();
};

namespace {

// The lines of array "a" with the stated size and an element of value
// "v" under each name.
QByteArray arrayLines(const QByteArray &size, const QList<QByteArray> &names)
{
    QByteArray lines = size.isNull() ? QByteArray() : "a\\size=" + size + '\n';
    for (const QByteArray &name : names)
        lines += "a\\" + name + "\\v=" + name + '\n';
    return lines;
}

} // namespace

void TestSettingsArray::readsTheElementsTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("read");
    // What the user is told; empty for nothing.
    QTest::addColumn<QString>("told");
    QList<QByteArray> odd;
    for (int number = 1; number <= 15; number += 2)
        odd << QByteArray::number(number);
    // clang-format off
    QTest::newRow("whole") << arrayLines("3", {"1", "2", "3"}) << QStringList{"1", "2", "3"} << QString();
    QTest::newRow("holes") << arrayLines("7", {"7", "1", "3"}) << QStringList{"1", "3", "7"}
                           << "claims 7 entries, holds 3: entries 2, 4 to 6 are missing";
    QTest::newRow("last missing") << arrayLines("3", {"1", "2"}) << QStringList{"1", "2"}
                                  << "claims 3 entries, holds 2: entry 3 is missing";
    QTest::newRow("numbered beyond the size") << arrayLines("2", {"1", "2", "3"}) << QStringList{"1", "2"} << QString();
    QTest::newRow("in numeric order, no size") << arrayLines(QByteArray(), {"10", "2"}) << QStringList{"2", "10"}
                                               << "the array \"a\" has no size; every entry it holds is read";
    QTest::newRow("names no array writes") << arrayLines("x", {"07", "+3", "0", "-1", "b", "1"}) << QStringList{"1"}
                                           << "has the size \"x\", which is no count";
    QTest::newRow("many runs named in part") << arrayLines("2147483647", odd)
                                             << QStringList{"1", "3", "5", "7", "9", "11", "13", "15"}
                                             << "holds 8: entries 2, 4, 6, 8, 10 and more are missing";
    // clang-format on
}

void TestSettingsArray::readsTheElementsTheFileHolds()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, read);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("array.ini"));
    QVERIFY(writeFileBytes(path, "[General]\n" + lines));
    QSettings settings(path, SettingsFormat::format());
    QStringList values;
    const WarningLog log;
    const QString damage = SettingsArray::read(settings, QStringLiteral("a"), [&]() {
        values << settings.value(QStringLiteral("v")).toString();
        return true;
    });
    QCOMPARE(values, read);
    QVERIFY2(told.isEmpty() ? damage.isEmpty() : damage.contains(told), qPrintable(damage));
    QCOMPARE(log.warnings(), told.isEmpty() ? QStringList() : QStringList{damage});
}

QUENWICK_TEST_MAIN(TestSettingsArray)
#include "tst_settingsarray.moc"
