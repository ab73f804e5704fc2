/*
 * Checks SettingsFormat::format() against Qt's INI format and against damaged records. One test
 * writes the same values through both formats and requires byte-identical files. It then requires
 * both readers to see the same keys and values in the file Qt wrote. The other test puts one
 * damaged @Variant line between two readable keys and requires that only that key is dropped, with
 * one warning naming it.
 */
#include "app/app.h"
#include "app/settingsformat.h"
#include "testenvironment.h"

#include <QColor>
#include <QMatrix4x4>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTransform>
#include <QUuid>

class TestSettingsFormat : public QObject
{
    Q_OBJECT

private slots:
    void filesAreThoseOfIniFormat();
    void unsafeVariantsAreLeftOut_data();
    void unsafeVariantsAreLeftOut();

private:
    QString fileWith(const QByteArray &text);
    QTemporaryDir mDir;
    int mFiles = 0;
};

// Writes the text to a new file and returns its path. The counter is incremented first, so the
// first name is settings1.ini and no earlier call, data row or test function shares a name while
// mDir lives.
QString TestSettingsFormat::fileWith(const QByteArray &text)
{
    const QString path = mDir.filePath(QStringLiteral("settings%1.ini").arg(++mFiles));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

void TestSettingsFormat::filesAreThoseOfIniFormat()
{
    QMatrix4x4 matrix;
    matrix.rotate(30, 0, 0, 1);
    // The values cover geometry, colour, matrix and byte types, and string lists of zero, one and
    // several entries. They also include texts that begin like a @Variant marker, keys with spaces
    // and percent signs, an explicit General group and an invalid variant, so the two writers are
    // compared on more than plain text.
    const QVariantMap values{{"point", QPointF(0.5, -2)},
                             {"colour", QColor(1, 2, 3, 4)},
                             {"group/matrix", matrix},
                             {"group/transform", QTransform(1, 2, 3, 4, 5, 6)},
                             {"uuid", QVariant::fromValue(QUuid::createUuid())},
                             {"list", QStringList{"1.5", "x,y", "@Variant(a"}},
                             {"text", "@@Variant(\\0\\0)"},
                             {"number", 7},
                             {"odd key %/with space", " leading, and trailing; = "},
                             {"unicode", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93 \"quoted\" \\ tab\t")},
                             {"bytes", QByteArray("\0\x01\xff\x7f(", 5)},
                             {"rect", QRect(1, 2, 3, 4)},
                             {"size", QSize(5, 6)},
                             {"integer point", QPoint(-7, 8)},
                             {"outline", QVariant::fromValue(QPolygonF(QVector<QPointF>{{0.25, 0.5}, {1, -2}}))},
                             {"empty list", QStringList()},
                             {"one entry", QStringList{"only"}},
                             {"mixed", QVariantList{1.5, QPointF(1, 2), "a"}},
                             {"General/clash", true},
                             {"invalid", QVariant()}};
    const QString mine = fileWith({});
    const QString theirs = fileWith({});
    {
        QSettings ours(mine, SettingsFormat::format());
        QSettings ini(theirs, QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            ours.setValue(value.key(), value.value());
            ini.setValue(value.key(), value.value());
        }
    }
    QFile a(mine), b(theirs);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());

    // Read back as Qt's own reader reads it.
    QSettings read(theirs, SettingsFormat::format());
    QSettings qt(theirs, QSettings::IniFormat);
    QCOMPARE(read.allKeys(), qt.allKeys());
    for (const QString &key : qt.allKeys())
        QCOMPARE(read.value(key), qt.value(key));
    // Beyond matching Qt, the point must come back as the same QPointF that was stored, not as
    // text.
    QCOMPARE(read.value("point"), values.value("point"));
}

void TestSettingsFormat::unsafeVariantsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("line");
    // Type 11 is QStringList, 9 QVariantList, 8 QVariantMap, in the Qt 4 numbering QSettings writes.
    QTest::newRow("string list claiming 2^30 entries") << QByteArray("x=@Variant(\\0\\0\\0\\v\\0@\\0\\0\\0)");
    QTest::newRow("variant list claiming 2^31 - 1") << QByteArray("x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
    // A damaged variant that is only one entry of a comma list still drops the whole value x.
    QTest::newRow("in a list") << QByteArray("x=1, 2, @Variant(\\0\\0\\0\\b\\xff\\xff\\xff\\xff)");
    QTest::newRow("quoted") << QByteArray("x=\"@Variant(\\0\\0\\0\\v\\0@\\0\\0\\0)\"");
    // The marker is split by a backslash and a newline, and it must still be recognised as one
    // record.
    QTest::newRow("on a continued line") << QByteArray("x=@Vari\\\nant(\\0\\0\\0\\v\\0@\\0\\0\\0)");
    QTest::newRow("octal escapes") << QByteArray("x=@Variant(\\0\\0\\0\\13\\0@\\0\\0\\0)");
    QTest::newRow("user type with a counted form")
        << QByteArray("x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QUrl\\0\\0\\0\\0\\0)");
    QTest::newRow("polygon claiming 2^31 - 1 points")
        << QByteArray("x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\nQPolygonF\\0\\x7f\\xff\\xff\\xff)");
    QTest::newRow("no type at all") << QByteArray("x=@Variant(\\0)");
}

void TestSettingsFormat::unsafeVariantsAreLeftOut()
{
    QFETCH(QByteArray, line);
    // The damaged line sits between a point under [General] and a plain number. This shows that an
    // earlier record is kept and that reading goes on after the damaged line.
    const QString path =
        fileWith("[General]\nkeep=@Variant(\\0\\0\\0\\x1a?\\xe0\\0\\0\\0\\0\\0\\0@:\\0\\0\\0\\0\\0\\0)\n" + line
                 + "\nafter=3\n");
    // This is registered before the settings are constructed, so it is in place whenever the file
    // is read. QTest also fails the row if this exact warning never comes.
    QTest::ignoreMessage(QtWarningMsg, "Damaged record: settings value \"x\" is left out");
    QSettings settings(path, SettingsFormat::format());
    QVERIFY(!settings.contains(QStringLiteral("x")));
    QCOMPARE(settings.value(QStringLiteral("keep")), QVariant(QPointF(0.5, 26)));
    QCOMPARE(settings.value(QStringLiteral("after")).toInt(), 3);
}

QUENWICK_TEST_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
