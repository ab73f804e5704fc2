/*
 * Checks how SettingsArray reads an INI array whose stated size and numbered elements may
 * disagree. Each row's lines are written under "[General]" and opened with SettingsFormat's
 * format. read() or readPositional() then calls back once per element, or per index, and the
 * callback records what it sees. The test compares the recorded values, the damage text returned,
 * and that exactly that text, or nothing, was logged as a warning. Rows cover holes, a missing
 * size, a size that is no count, and sizes or numbers far beyond the elements held.
 */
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
    void positionalReadKeepsEveryIndex_data();
    void positionalReadKeepsEveryIndex();
};

namespace {

// The lines of array "a" with the stated size and an element of value
// "v" under each name.
QByteArray arrayLines(const QByteArray &size, const QList<QByteArray> &names)
{
    // A null size writes no size line at all; an empty but non-null one would still write
    // "a\size=" with nothing after it.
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
    // The eight odd numbers 1 to 15 leave seven one-entry holes, so the row checks that the
    // message lists only the first five and ends with "and more".
    QList<QByteArray> odd;
    for (int number = 1; number <= 15; number += 2)
        odd << QByteArray::number(number);
    // clang-format off
    QTest::newRow("whole") << arrayLines("3", {"1", "2", "3"}) << QStringList{"1", "2", "3"} << QString();
    // The elements come in file order 7, 1, 3 but are read in numeric order, and the holes are
    // reported as the single 2 and the run 4 to 6.
    QTest::newRow("holes") << arrayLines("7", {"7", "1", "3"}) << QStringList{"1", "3", "7"}
                           << "claims 7 entries, holds 3: entries 2, 4 to 6 are missing";
    QTest::newRow("last missing") << arrayLines("3", {"1", "2"}) << QStringList{"1", "2"}
                                  << "claims 3 entries, holds 2: entry 3 is missing";
    // An element numbered past a valid size is skipped without any message.
    QTest::newRow("numbered beyond the size") << arrayLines("2", {"1", "2", "3"}) << QStringList{"1", "2"} << QString();
    QTest::newRow("in numeric order, no size") << arrayLines(QByteArray(), {"10", "2"}) << QStringList{"2", "10"}
                                               << "the array \"a\" has no size; every entry it holds is read";
    // Of these names only "1" is read, so a leading zero, a sign, zero, a negative number or
    // letters never count as an element.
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
    // The callback reads "v" relative to the element SettingsArray has selected, and it returns
    // true to go on.
    const QString damage = SettingsArray::read(settings, QStringLiteral("a"), [&]() {
        values << settings.value(QStringLiteral("v")).toString();
        return true;
    });
    QCOMPARE(values, read);
    // The damage only has to contain the row's text, because the full message may say more. An
    // empty row text needs an empty damage.
    QVERIFY2(told.isEmpty() ? damage.isEmpty() : damage.contains(told), qPrintable(damage));
    // The same damage string must be logged as exactly one warning, and nothing may be logged when
    // there is no damage.
    QCOMPARE(log.warnings(), told.isEmpty() ? QStringList() : QStringList{damage});
}

void TestSettingsArray::positionalReadKeepsEveryIndex_data()
{
    QTest::addColumn<QByteArray>("lines");
    // What each index reads, "-" for a hole left to the caller.
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("told");
    // Elements 1 to 69: the most holes they fill is 69 + 64.
    QList<QByteArray> names;
    QStringList held;
    for (int number = 1; number <= 69; ++number) {
        names << QByteArray::number(number);
        held << QString::number(number);
    }
    // clang-format off
    QTest::newRow("whole") << arrayLines("3", {"1", "2", "3"}) << QStringList{"1", "2", "3"} << QString();
    QTest::newRow("hole at the start") << arrayLines("4", {"2", "3", "4"}) << QStringList{"-", "2", "3", "4"}
                                       << "claims 4 entries, holds 3: entry 1 is missing";
    QTest::newRow("hole in the middle") << arrayLines("4", {"1", "4", "2"}) << QStringList{"1", "2", "-", "4"}
                                        << "claims 4 entries, holds 3: entry 3 is missing";
    QTest::newRow("hole at the end") << arrayLines("4", {"1", "2", "3"}) << QStringList{"1", "2", "3", "-"}
                                     << "claims 4 entries, holds 3: entry 4 is missing";
    QTest::newRow("a small array may lose most") << arrayLines("4", {"4"}) << QStringList{"-", "-", "-", "4"}
                                                 << "claims 4 entries, holds 1: entries 1 to 3 are missing";
    QTest::newRow("no size, up to the last held") << arrayLines(QByteArray(), {"3", "1"})
                                                  << QStringList{"1", "-", "3"}
                                                  << "the array \"a\" has no size; every entry it holds is read";
    QTest::newRow("numbered beyond the size") << arrayLines("2", {"1", "2", "3"}) << QStringList{"1", "2"} << QString();
    // 202 minus 69 held leaves 133 holes, which is 69 + 64, so all are filled with "-". At 203
    // there are 134 holes, one too many, so only the held elements are given.
    QTest::newRow("as many holes as held and 64 more") << arrayLines("202", names)
                                                       << held + QVector<QString>(133, "-").toList()
                                                       << "claims 202 entries, holds 69: entries 70 to 202 are missing";
    QTest::newRow("one hole more") << arrayLines("203", names) << held
                                   << "claims 203 entries, holds 69: entries 70 to 203 are missing";
    // The holes are far too many to fill, so only the three held elements are given, though the
    // message still counts every missing entry.
    QTest::newRow("size far beyond the elements") << arrayLines("2147483647", {"1", "2", "3"})
                                                  << QStringList{"1", "2", "3"}
                                                  << "holds 3: entries 4 to 2147483647 are missing";
    // Both far-numbered elements are dropped, and only 1 and 2 are given.
    QTest::newRow("numbered far beyond the rest") << arrayLines("x", {"1", "2", "1000000000", "71"})
                                                  << QStringList{"1", "2"}
                                                  << "has the size \"x\", which is no count; "
                                                     "2 entries numbered far beyond the others are left out";
    // Element 999 is dropped as far beyond the others. The size is then not believed, so only hole
    // 2 is filled.
    QTest::newRow("a size no longer believed") << arrayLines("1000", {"1", "3", "999"})
                                               << QStringList{"1", "-", "3"}
                                               << "holds 3: entries 2, 4 to 998, 1000 are missing; "
                                                  "an entry numbered far beyond the others is left out";
    // clang-format on
}

void TestSettingsArray::positionalReadKeepsEveryIndex()
{
    // A positional array keeps every element the file holds at its index,
    // holes and all, as far as the holes are few enough to fill.
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, read);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("array.ini"));
    QVERIFY(writeFileBytes(path, "[General]\n" + lines));
    QSettings settings(path, SettingsFormat::format());
    QStringList values;
    const WarningLog log;
    // Returning false when an index is not the next one in order makes a skipped or repeated index
    // show up as a mismatch in the recorded values. A hole records "-".
    const QString damage = SettingsArray::readPositional(settings, QStringLiteral("a"), [&](int index, bool held) {
        if (index != values.size())
            return false;
        values << (held ? settings.value(QStringLiteral("v")).toString() : QStringLiteral("-"));
        return true;
    });
    QCOMPARE(values, read);
    QVERIFY2(told.isEmpty() ? damage.isEmpty() : damage.contains(told), qPrintable(damage));
    QCOMPARE(log.warnings(), told.isEmpty() ? QStringList() : QStringList{damage});
}

QUENWICK_TEST_MAIN(TestSettingsArray)
#include "tst_settingsarray.moc"
