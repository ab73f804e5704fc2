/*
 * Tests SettingsFormat against Qt's own INI reader and writer. Values written through the
 * registered format must give the same bytes as QSettings::IniFormat, and hand-written files must
 * read back with the same keys and values. Lines whose @Variant payload is refused are left out
 * with a warning, and their neighbours are kept. Refused files name the offending line, and Qt
 * reports those files as FormatError too. SettingsFormat::count is checked against what parse
 * reads. Every test writes its input through fileWith, which shares one temporary folder and a
 * running file number, so no two rows or tests ever share a file.
 */
#include "app/app.h"
#include "app/files/settingsformat.h"
#include "testenvironment.h"

#include <QColor>
#include <QMatrix4x4>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTransform>
#include <QUuid>

// Qt Test runs each slot in turn, and each _data slot feeds the test of the same name one row at a
// time.
class TestSettingsFormat : public QObject
{
    Q_OBJECT

private slots:
    void filesAreThoseOfIniFormat();
    void unsafeVariantsAreLeftOut_data();
    void unsafeVariantsAreLeftOut();
    void handWrittenFilesReadAsQtReadsThem_data();
    void handWrittenFilesReadAsQtReadsThem();
    void refusedLineIsNamed_data();
    void refusedLineIsNamed();
    void countAgreesWithTheReading_data();
    void countAgreesWithTheReading();

private:
    // Writes text to a new file in mDir and returns its path. An empty argument gives an empty
    // file.
    QString fileWith(const QByteArray &text);
    QTemporaryDir mDir;
    // Bumped before use, so the first file is settings1.ini, the next settings2.ini, and so on.
    int mFiles = 0;
};

QString TestSettingsFormat::fileWith(const QByteArray &text)
{
    const QString path = mDir.filePath(QStringLiteral("settings%1.ini").arg(++mFiles));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// The values are chosen to need escaping in INI text: commas, leading and trailing blanks, percent
// signs, text that itself begins with "@Variant(" or "@@", non-ASCII text with quotes and tabs,
// bytes including zero, a null QVariant, an empty list, a one-item list, a mixed list, and a key
// under "General".
void TestSettingsFormat::filesAreThoseOfIniFormat()
{
    QMatrix4x4 matrix;
    matrix.rotate(30, 0, 0, 1);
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
    // Both files start empty, so any difference in the bytes comes from the writers alone.
    const QString mine = fileWith({});
    const QString theirs = fileWith({});
    {
        // Both QSettings objects are destroyed at the end of this block, which writes their files
        // out before the bytes are compared below.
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
    // Reading Qt's file through both readers must give the same key list and the same value for
    // each key.
    QSettings qt(theirs, QSettings::IniFormat);
    QCOMPARE(read.allKeys(), qt.allKeys());
    for (const QString &key : qt.allKeys())
        QCOMPARE(read.value(key), qt.value(key));
    // Agreement alone could hide a value that both readers lose, so one value is also checked
    // against what was written.
    QCOMPARE(read.value("point"), values.value("point"));
}

// Each row is a single line holding a value x. The same kind of payload is written bare, inside a
// list, quoted, split by a line continuation and with octal escapes, so every spelling of it must
// still be recognised once it is unescaped.
void TestSettingsFormat::unsafeVariantsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("line");
    // Type 11 is QStringList, 9 QVariantList, 8 QVariantMap, in the Qt 4 numbering QSettings writes.
    QTest::newRow("string list claiming 2^30 entries") << QByteArray("x=@Variant(\\0\\0\\0\\v\\0@\\0\\0\\0)");
    QTest::newRow("variant list claiming 2^31 - 1") << QByteArray("x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)");
    QTest::newRow("in a list") << QByteArray("x=1, 2, @Variant(\\0\\0\\0\\b\\xff\\xff\\xff\\xff)");
    QTest::newRow("quoted") << QByteArray("x=\"@Variant(\\0\\0\\0\\v\\0@\\0\\0\\0)\"");
    QTest::newRow("on a continued line") << QByteArray("x=@Vari\\\nant(\\0\\0\\0\\v\\0@\\0\\0\\0)");
    QTest::newRow("octal escapes") << QByteArray("x=@Variant(\\0\\0\\0\\13\\0@\\0\\0\\0)");
    QTest::newRow("user type with a counted form")
        << QByteArray("x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QUrl\\0\\0\\0\\0\\0)");
    QTest::newRow("polygon claiming 2^31 - 1 points")
        << QByteArray("x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\nQPolygonF\\0\\x7f\\xff\\xff\\xff)");
    // The payload is too short to hold even a type id.
    QTest::newRow("no type at all") << QByteArray("x=@Variant(\\0)");
}

void TestSettingsFormat::unsafeVariantsAreLeftOut()
{
    QFETCH(QByteArray, line);
    // The line under test sits between "keep", whose payload is a valid point, and a plain "after"
    // value, so a refusal that swallows its neighbours shows up.
    const QString path =
        fileWith("[General]\nkeep=@Variant(\\0\\0\\0\\x1a?\\xe0\\0\\0\\0\\0\\0\\0@:\\0\\0\\0\\0\\0\\0)\n" + line
                 + "\nafter=3\n");
    // Qt Test fails the row if this warning is not emitted, so the warning is required, not just
    // allowed.
    QTest::ignoreMessage(QtWarningMsg, "Damaged record: settings value \"x\" is left out");
    QSettings settings(path, SettingsFormat::format());
    QVERIFY(!settings.contains(QStringLiteral("x")));
    // The point before the refused line still reads as written.
    QCOMPARE(settings.value(QStringLiteral("keep")), QVariant(QPointF(0.5, 26)));
    QCOMPARE(settings.value(QStringLiteral("after")).toInt(), 3);
}

// Rows cover what people write by hand: comments in several places, blank and whitespace-only
// lines, CRLF and lone CR line ends, quoting, continued lines, General sections, escapes in keys
// and values, and a missing final line break.
void TestSettingsFormat::handWrittenFilesReadAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("comments first and between")
        << QByteArray("; a picture by hand\n;\n[qnk]\n; its version\nversion=1\n"
                      "  ; indented\n[a]\nb=2\n;last");
    QTest::newRow("comment after a value") << QByteArray("[a]\nb=2 ; two\nc=\"x;y\" ; quoted\nd=3;\n");
    QTest::newRow("blank lines and blanks") << QByteArray("\n\n  \t\n[ a ]\n\n  b  =  2  \n\t\nc=\n");
    QTest::newRow("Windows line ends") << QByteArray("; comment\r\n[a]\r\nb=2\r\n\r\nc=x, y\r\n");
    QTest::newRow("old Mac line ends") << QByteArray("[a]\rb=2\r;c\rc=3\r");
    QTest::newRow("quoting") << QByteArray("[a]\nb=\" spaced \"\nc=\"a=b\", \"c,d\"\nd=say \\\"hi\\\"\n");
    QTest::newRow("continued lines") << QByteArray("[a]\nb=one \\\ntwo\nc=x\\\r\ny\nd=3\n");
    QTest::newRow("general sections") << QByteArray("top=1\n[General]\nx=2\n[%General]\ny=3\n");
    QTest::newRow("escaped keys and text") << QByteArray("[a%20b]\nc\\d=\\x41\\101\\t\nnul=@String(a\\0b)\n");
    QTest::newRow("no final line break") << QByteArray("[a]\nb=2");
}

// Parses the bytes directly and compares the result with Qt reading the same file. map.keys()
// comes out sorted, as a QMap's keys do, and the comparison expects allKeys in the same order.
void TestSettingsFormat::handWrittenFilesReadAsQtReadsThem()
{
    QFETCH(QByteArray, text);
    const QString path = fileWith(text);
    QSettings::SettingsMap map;
    QString error;
    // On failure, the reason given by parse is printed.
    QVERIFY2(SettingsFormat::parse(text, map, &error), qPrintable(error));
    QSettings qt(path, QSettings::IniFormat);
    QCOMPARE(map.keys(), qt.allKeys());
    // NoError confirms that every row is a file Qt itself accepts.
    QCOMPARE(qt.status(), QSettings::NoError);
    for (const QString &key : qt.allKeys())
        QCOMPARE(map.value(key), qt.value(key));
    // The registered format, used through QSettings, must see the same keys as the direct parse.
    QSettings ours(path, SettingsFormat::format());
    QCOMPARE(ours.allKeys(), qt.allKeys());
}

void TestSettingsFormat::refusedLineIsNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QString noForm("line %1: neither a section, a key with its value nor a comment");
    QTest::newRow("text without a key") << QByteArray("[qnk]\nversion=1\nhello\n") << noForm.arg(3);
    QTest::newRow("after comments and a continued line")
        << QByteArray("; one\n;two\n[a]\nb=1\\\n2\n\nstray\n") << noForm.arg(7);
    QTest::newRow("Windows line ends") << QByteArray("[a]\r\nb=1\r\n\r\nstray\r\n") << noForm.arg(4);
    QTest::newRow("unclosed section") << QByteArray("[qnk]\nversion=1\n[layers\n")
                                      << QString("line 3: a section name without \"]\"");
    // The very first line of non-text bytes is already refused.
    QTest::newRow("binary bytes") << QByteArray("\x89PNG\r\n\x1a\n", 8) << noForm.arg(1);
}

void TestSettingsFormat::refusedLineIsNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QSettings::SettingsMap map;
    QString reason;
    // parse must fail and set the reason to the expected text exactly.
    QVERIFY(!SettingsFormat::parse(text, map, &reason));
    QCOMPARE(reason, error);
    // Qt's own reader finds the same lines wrong.
    QSettings qt(fileWith(text), QSettings::IniFormat);
    // Called so that status reflects an attempt to read the file.
    qt.allKeys();
    QCOMPARE(qt.status(), QSettings::FormatError);
}

// The lines column counts sections and key lines, but not comment lines. A continued line counts
// once: "k=1, \" with "2, 3" gives 1. Commas in quotes, escapes, section names and comments make
// no list items.
void TestSettingsFormat::countAgreesWithTheReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("no list") << QByteArray("[a]\nk=1\nl=two words\n") << 3;
    QTest::newRow("a list") << QByteArray("[a]\nk=1, 2, 3\n") << 2;
    QTest::newRow("lists and plain values") << QByteArray("k=1,2\nl=x\nm=, ,\n") << 3;
    QTest::newRow("commas in quotes") << QByteArray("k=\"1, 2\", 3\nl=\"a,b,c\"\n") << 2;
    QTest::newRow("escaped characters") << QByteArray("k=a\\,b, c\\\\, d\\\"\n") << 1;
    QTest::newRow("a section name with commas") << QByteArray("[a,b]\nk=1\n") << 2;
    QTest::newRow("a comment with commas") << QByteArray("; a, b, c\nk=1, 2\n") << 1;
    QTest::newRow("a continued line") << QByteArray("k=1, \\\n2, 3\n") << 1;
    QTest::newRow("typed items") << QByteArray("k=@Point(1 2), @Size(3 4), x\n") << 1;
}

// Each list that parse reads adds its size minus one to the item count. For "k=1, 2, 3" that is 3
// - 1 = 2, and count on the raw text must report the same total.
void TestSettingsFormat::countAgreesWithTheReading()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    QSettings::SettingsMap map;
    // The error pointer is omitted here; every row is expected to parse.
    QVERIFY(SettingsFormat::parse(text, map));
    // Of each list read, its items after the first.
    qint64 items = 0;
    for (const QVariant &value : qAsConst(map)) {
        // Both list types are checked, since a list may be read as either one.
        if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
            items += qMax(0, value.toList().size() - 1);
    }
    // count works from the text alone and does not use the parsed map.
    const SettingsFormat::Count count = SettingsFormat::count(text);
    QCOMPARE(count.lines, qint64(lines));
    QCOMPARE(count.listItems, items);
}

QUENWICK_TEST_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
