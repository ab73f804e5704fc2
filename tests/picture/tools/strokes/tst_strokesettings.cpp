/*
 * Tests StrokeSettings: its default values, the byte record it writes to and reads from a
 * QDataStream at version Qt_5_5, what a failed read leaves behind, sharing through
 * QSharedDataPointer, and which control types turn followsProgress on. The anonymous helpers turn
 * a settings object into a fresh byte array and build one sample in which every streamed value
 * differs from its default. Because of that, a field written into the wrong slot shows up in the
 * hex comparison.
 */
#include "picture/tools/strokes/strokesettings.h"

#include "bytewriter.h"

#include <QBuffer>
#include <QDataStream>
#include <QSharedDataPointer>
#include <QtTest>

#include <limits>

class TestStrokeSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void streamLayout();
    void readingKeepsRotationTypeAndControls();
    void damagedRecordLeavesSettings_data();
    void damagedRecordLeavesSettings();
    void copiesDetachOnWrite();
    void followsProgressWithFadeOnly_data();
    void followsProgressWithFadeOnly();
};

namespace {

// Serialises at stream version Qt_5_5, the same version every reading test sets, so the written
// and read layouts agree.
QByteArray write(const StrokeSettings &settings)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << settings;
    return bytes;
}

// Changes only the streamed values; rotation type and every control keep their defaults.
StrokeSettings sample()
{
    StrokeSettings s;
    s.setInterpolation(StrokeInterpolation::Linear);
    s.setSpacing(1.5);
    s.setPositionRandomX(2.5);
    s.setPositionRandomY(3.5);
    s.setRotation(45);
    s.setRotationRandom(10);
    s.setSmoothing(7);
    s.setSize(33);
    s.setSizeRandom(4.25);
    return s;
}

} // namespace

void TestStrokeSettings::defaults()
{
    const StrokeSettings s;
    QCOMPARE(s.interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(s.rotationType(), StrokeRotation::Normal);
    QCOMPARE(s.spacing(), 0.0);
    QCOMPARE(s.smoothing(), 20.0);
    QCOMPARE(s.size(), 20.0);
    for (double value : {s.sizeRandom(), s.rotation(), s.rotationRandom(), s.positionRandomX(), s.positionRandomY()})
        QCOMPARE(value, 0.0);
    for (ControlType control : {s.sizeControl(), s.sizeRandomControl(), s.spacingControl(), s.rotationControl(),
                                s.rotationRandomControl(), s.positionRandomXControl(), s.positionRandomYControl()})
        QCOMPARE(control, ControlType::Off);
}

void TestStrokeSettings::streamLayout()
{
    // The record is one 32-bit interpolation value followed by eight doubles in the order spacing,
    // scatter x, scatter y, rotation, rotation scatter, smoothing, size, size scatter; Linear is
    // written as 2.
    const QByteArray expected =
        ByteWriter().u32(2).f64(1.5).f64(2.5).f64(3.5).f64(45.0).f64(10.0).f64(7.0).f64(33.0).f64(4.25).bytes();
    const QByteArray bytes = write(sample());
    // 4 + 8 * 8 = 68 bytes; rotation type and the controls have no bytes in the record.
    QCOMPARE(bytes.size(), 68);
    // Compared as hex so a mismatch prints both records in readable form.
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void TestStrokeSettings::readingKeepsRotationTypeAndControls()
{
    // A non-default rotation type and controls are set before reading; the record carries none of
    // them, so they must come through the read unchanged.
    StrokeSettings read;
    read.setRotationType(StrokeRotation::Initial);
    read.setSizeControl(ControlType::Fade);
    read.setSpacingControl(ControlType::Pressure);
    read.setPositionRandomYControl(ControlType::Fade);
    QDataStream stream(write(sample()));
    stream.setVersion(QDataStream::Qt_5_5);
    stream >> read;
    QCOMPARE(stream.status(), QDataStream::Ok);
    // atEnd shows the read consumed exactly the 68 bytes, no more and no fewer.
    QVERIFY(stream.atEnd());
    // Writing the read object out again and comparing bytes checks every streamed field at once.
    QCOMPARE(write(read), write(sample()));
    QCOMPARE(read.rotationType(), StrokeRotation::Initial);
    QCOMPARE(read.sizeControl(), ControlType::Fade);
    QCOMPARE(read.spacingControl(), ControlType::Pressure);
    QCOMPARE(read.positionRandomYControl(), ControlType::Fade);
    // A control that was never set stays Off, so the read neither resets controls nor sets them.
    QCOMPARE(read.rotationControl(), ControlType::Off);
}

void TestStrokeSettings::damagedRecordLeavesSettings_data()
{
    QTest::addColumn<QByteArray>("record");
    const QByteArray good = write(sample());
    QTest::newRow("empty") << QByteArray();
    // Only the 4-byte interpolation value, with no doubles after it.
    QTest::newRow("interpolation only") << good.left(4);
    // 67 bytes cuts off the last byte of size scatter.
    QTest::newRow("one byte short") << good.left(67);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const char *names[] = {"spacing",          "scatter x", "scatter y", "rotation",
                           "rotation scatter", "smoothing", "size",      "size scatter"};
    // Field i occupies bytes 4 + 8 * i to 11 + 8 * i; each row keeps everything around it and
    // swaps in one non-finite double, e.g. i = 0 replaces bytes 4 to 11 and i = 7 replaces 60 to
    // 67 with nothing after them.
    for (int i = 0; i < 8; ++i) {
        QTest::addRow("NaN %s", names[i])
            << good.left(4 + 8 * i) + ByteWriter().f64(nan).bytes() + good.mid(12 + 8 * i);
        QTest::addRow("infinite %s", names[i])
            << good.left(4 + 8 * i) + ByteWriter().f64(-inf).bytes() + good.mid(12 + 8 * i);
    }
}

void TestStrokeSettings::damagedRecordLeavesSettings()
{
    QFETCH(QByteArray, record);
    StrokeSettings read;
    // The default object's bytes are taken before reading, so the comparison afterwards shows that
    // a failed read changes no field, not even the fields that come before the damaged one.
    const QByteArray before = write(read);
    QDataStream stream(record);
    stream.setVersion(QDataStream::Qt_5_5);
    stream >> read;
    // Any non-Ok status passes; the test does not fix which failure status is set.
    QVERIFY(stream.status() != QDataStream::Ok);
    QCOMPARE(write(read), before);
}

// The panel's record is shared with a stroke; an edit in the panel detaches
// the panel's copy and never reaches the stroke.
void TestStrokeSettings::copiesDetachOnWrite()
{
    // The non-const operator-> of QSharedDataPointer detaches while the data is shared, so the
    // first setter below gives the panel its own copy.
    QSharedDataPointer<StrokeSettings> panel(new StrokeSettings);
    const QSharedDataPointer<StrokeSettings> stroke = panel;
    // Right after the copy, both pointers share one object.
    QCOMPARE(stroke.constData(), panel.constData());
    panel->setSize(50);
    panel->setInterpolation(StrokeInterpolation::None);
    QVERIFY(stroke.constData() != panel.constData());
    // The stroke keeps the defaults 20 and Bezier.
    QCOMPARE(stroke->size(), 20.0);
    QCOMPARE(stroke->interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(panel->size(), 50.0);
}

void TestStrokeSettings::followsProgressWithFadeOnly_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("follows");
    // Fields index the setter table in the test: 0 size, 1 size scatter, 2 spacing, 3 rotation, 4
    // rotation scatter, 5 scatter x, 6 scatter y. Fade makes the settings follow progress for
    // every field except spacing; Pressure never does.
    for (int field = 0; field < 7; ++field) {
        QTest::addRow("field %d fade", field) << field << int(ControlType::Fade) << (field != 2);
        QTest::addRow("field %d pressure", field) << field << int(ControlType::Pressure) << false;
    }
}

void TestStrokeSettings::followsProgressWithFadeOnly()
{
    QFETCH(int, field);
    QFETCH(int, control);
    QFETCH(bool, follows);
    StrokeSettings s;
    // Checked first, so the single setter call below is the only change that can turn
    // followsProgress on.
    QVERIFY(!s.followsProgress());
    void (StrokeSettings::*setters[])(ControlType) = {
        &StrokeSettings::setSizeControl,           &StrokeSettings::setSizeRandomControl,
        &StrokeSettings::setSpacingControl,        &StrokeSettings::setRotationControl,
        &StrokeSettings::setRotationRandomControl, &StrokeSettings::setPositionRandomXControl,
        &StrokeSettings::setPositionRandomYControl};
    (s.*setters[field])(ControlType(control));
    QCOMPARE(s.followsProgress(), follows);
}

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(TestStrokeSettings)
#include "tst_strokesettings.moc"
