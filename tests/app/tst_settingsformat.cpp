#include "app/app.h"
#include "app/settingsformat.h"
#include "testenvironment.h"

#include <QColor>
#include <QMatrix4x4>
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
    const QVariantMap values{{"point", QPointF(0.5, -2)},
                             {"colour", QColor(1, 2, 3, 4)},
                             {"group/matrix", matrix},
                             {"group/transform", QTransform(1, 2, 3, 4, 5, 6)},
                             {"uuid", QVariant::fromValue(QUuid::createUuid())},
                             {"list", QStringList{"1.5", "x,y", "@Variant(a"}},
                             {"text", "@@Variant(\\0\\0)"},
                             {"number", 7}};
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

    QSettings read(theirs, SettingsFormat::format());
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        if (value.key() == "number")
            QCOMPARE(read.value(value.key()).toInt(), 7);
        else
            QCOMPARE(read.value(value.key()), value.value());
    }
}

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
    QTest::newRow("user type with a counted form") << QByteArray("x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QUrl\\0\\0\\0\\0\\0)");
    QTest::newRow("no type at all") << QByteArray("x=@Variant(\\0)");
}

void TestSettingsFormat::unsafeVariantsAreLeftOut()
{
    QFETCH(QByteArray, line);
    const QString path = fileWith("[General]\nkeep=@Variant(\\0\\0\\0\\x1a?\\xe0\\0\\0\\0\\0\\0\\0@:\\0\\0\\0\\0\\0\\0)\n"
                                  + line + "\nafter=3\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "Damaged record: settings line 3 holds a value of a type no record stores")));
    QSettings settings(path, SettingsFormat::format());
    QVERIFY(!settings.contains(QStringLiteral("x")));
    QCOMPARE(settings.value(QStringLiteral("keep")), QVariant(QPointF(0.5, 26)));
    QCOMPARE(settings.value(QStringLiteral("after")).toInt(), 3);
}

QUENWICK_TEST_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
