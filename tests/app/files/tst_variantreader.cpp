/*
 * Tests both overloads of VariantReader::read. The stream overload reads one QVariant from a
 * QDataStream if its type is in the accepted list. Accepted types must read back equal to what Qt
 * wrote under several stream versions, and the reader must stop exactly at the end of the value.
 * Any other type, or an unknown colour model, gives a warning naming the field, marks the stream
 * ReadCorruptData and leaves the output unchanged. The QSettings overload keeps the output for a
 * missing key and warns with the group-qualified key when the stored type differs.
 */
#include "app/app.h"
#include "app/files/variantreader.h"
#include "testenvironment.h"

#include <QColor>
#include <QMatrix4x4>
#include <QSettings>
#include <QTemporaryDir>

class TestVariantReader : public QObject
{
    Q_OBJECT

private slots:
    void acceptedTypesReadAsQtWrites_data();
    void acceptedTypesReadAsQtWrites();
    void otherTypesAreRejected_data();
    void otherTypesAreRejected();
    void settingsValuesAreChecked();
};

namespace {

// Serialises value at the given stream version, then appends a fixed marker word. A read that
// consumes too many or too few bytes then fails the marker check.
QByteArray written(const QVariant &value, int version)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out << value << quint32(0xC0FFEE);
    return bytes;
}

} // namespace

// Four stream versions, from Qt 4.0 to Qt 5.15, times four types; the row names carry the numeric
// version.
void TestVariantReader::acceptedTypesReadAsQtWrites_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QVariant>("value");
    QMatrix4x4 matrix;
    matrix.translate(1, 2, 3);
    for (int version :
         {int(QDataStream::Qt_4_0), int(QDataStream::Qt_4_6), int(QDataStream::Qt_5_5), int(QDataStream::Qt_5_15)}) {
        const QByteArray v = QByteArray::number(version);
        QTest::newRow("uint, stream " + v) << version << QVariant(0x80102030u);
        QTest::newRow("colour, stream " + v) << version << QVariant(QColor(1, 2, 3, 4));
        QTest::newRow("matrix, stream " + v) << version << QVariant(matrix);
        QTest::newRow("point, stream " + v) << version << QVariant(QPointF(0.5, -2));
    }
}

void TestVariantReader::acceptedTypesReadAsQtWrites()
{
    QFETCH(int, version);
    QFETCH(QVariant, value);
    // Reads with the same version it was written with.
    QDataStream in(written(value, version));
    in.setVersion(version);
    QVariant read;
    // The accepted list holds only the value's own type.
    QVERIFY(VariantReader::read(in, {value.userType()}, "field", read));
    QCOMPARE(read.userType(), value.userType());
    QCOMPARE(read, value);
    // The reader stops right after the value.
    quint32 next = 0;
    in >> next;
    // Finding the marker here proves the stream was left just past the value.
    QCOMPARE(next, 0xC0FFEEu);
}

void TestVariantReader::otherTypesAreRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QByteArray hugeList;
    {
        QDataStream out(&hugeList, QIODevice::WriteOnly);
        // Only a header is written: the type id, a zero null flag and a count, with no entries
        // after it. The expected message shows the refusal is decided by the type id.
        out << quint32(QMetaType::QStringList) << qint8(0) << quint32(0x40000000);
    }
    QTest::newRow("string list of 2^30 entries")
        << hugeList << "Damaged record: field holds type 11, expected uint or QColor";
    QTest::newRow("a whole value of another type") << written(QVariant(QStringLiteral("7")), QDataStream::Qt_5_5)
                                                   << "Damaged record: field holds type 10, expected uint or QColor";
    QTest::newRow("invalid") << written(QVariant(), QDataStream::Qt_5_5)
                             << "Damaged record: field holds type 0, expected uint or QColor";
    // The message shows these bytes read as an unsigned 32-bit type id.
    QTest::newRow("unknown id") << QByteArray("\xff\xff\xff\xf0\x00", 5)
                                << "Damaged record: field holds type 4294967280, expected uint or QColor";
    QByteArray colour = written(QVariant(QColor(1, 2, 3)), QDataStream::Qt_5_5);
    // One byte of a colour Qt wrote is changed, and the reader must refuse it with the message
    // about its model.
    colour[5] = 49;
    QTest::newRow("colour of no known model") << colour << "Damaged record: field holds a colour of no known model";
}

void TestVariantReader::otherTypesAreRejected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    // A preset value, so that a failed read can be shown to leave it untouched.
    QVariant read(42u);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    // Both accepted types appear in every message, joined as "uint or QColor".
    QVERIFY(!VariantReader::read(in, {QMetaType::UInt, QMetaType::QColor}, "field", read));
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(read, QVariant(42u));
}

void TestVariantReader::settingsValuesAreChecked()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("record.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("shape"));
    settings.setValue(QStringLiteral("point"), QPointF(1, 2));
    settings.setValue(QStringLiteral("colour"), QStringList{QStringLiteral("a"), QStringLiteral("b")});

    QVariant value = QPointF(7, 7);
    // A missing key is not a failure: read returns true and keeps the preset point.
    QVERIFY(VariantReader::read(settings, QStringLiteral("missing"), {QMetaType::QPointF}, value));
    QCOMPARE(value, QVariant(QPointF(7, 7)));
    QVERIFY(VariantReader::read(settings, QStringLiteral("point"), {QMetaType::QPointF}, value));
    QCOMPARE(value, QVariant(QPointF(1, 2)));
    // The key in the message includes the "shape" group opened above.
    QTest::ignoreMessage(QtWarningMsg, "Damaged record: \"shape/colour\" holds a QStringList, expected QColor");
    QVERIFY(!VariantReader::read(settings, QStringLiteral("colour"), {QMetaType::QColor}, value));
    QCOMPARE(value, QVariant(QPointF(1, 2)));
}

QUENWICK_TEST_MAIN(TestVariantReader)
#include "tst_variantreader.moc"
