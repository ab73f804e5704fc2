/*
 * Tests the stroke settings panel: its default record, how its display modes show and hide rows,
 * how edits, saved settings and the reset button reach the record, and how stroke preset records
 * are written and read. Widgets are reached by object name through small helpers, and each check
 * reads the panel's combo boxes and ControlDouble rows against the StrokeSettings record returned
 * by strokeSettings(). Settings are cleared before every test, so each panel starts from the same
 * defaults unless the test writes settings first. The preset tests build byte records with
 * ByteWriter and pass them through savedRecord and loadRecord.
 */
#include "bytewriter.h"
#include "panels/controls/controldouble.h"
#include "panels/brushsettings/strokewidget.h"
#include "presetrecord.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {

// Finds a ControlDouble row by object name; Qt's findChild gives null when no child has that name,
// and the tests dereference the result directly.
ControlDouble *row(const StrokeWidget &panel, const char *name)
{
    return panel.findChild<ControlDouble *>(QLatin1String(name));
}

QComboBox *choice(const StrokeWidget &panel, const char *name)
{
    return panel.findChild<QComboBox *>(QLatin1String(name));
}

// Every ControlDouble row in the panel; panelModes checks that all of them switch page together.
const char *const rowNames[] = {"mSmoothing", "mSpacing",        "mDiameter", "mDiameterRandom",
                                "mRotation",  "mRotationRandom", "mRandomX",  "mRandomY"};
// The rows that are shown only in the "+ Random" modes.
const char *const randomRowNames[] = {"mDiameterRandom", "mRotationRandom", "mRandomX", "mRandomY"};

// The record as the layout gives it: id, version, then the stream form.
QByteArray strokeRecord(quint32 version, quint32 interpolation, double spacing, double randomX, double randomY,
                        double rotation, double rotationRandom, double smoothing, double size, double sizeRandom)
{
    // Builds the expected layout: three 32-bit fields (id, version, interpolation) and then eight
    // doubles in the parameter order, 3 * 4 + 8 * 8 = 76 bytes, which presetRecordBytes checks.
    ByteWriter writer;
    writer.u32(0x53544B45)
        .u32(version)
        .u32(interpolation)
        .f64(spacing)
        .f64(randomX)
        .f64(randomY)
        .f64(rotation)
        .f64(rotationRandom)
        .f64(smoothing)
        .f64(size)
        .f64(sizeRandom);
    return writer.bytes();
}

} // namespace

class TestStrokeWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStart();
    void panelModes_data();
    void panelModes();
    void editsReachTheRecord();
    void strokesKeepTheirRecord();
    void settingsRoundTrip();
    void restoredValuesStayExact();
    void unusableSettingsKeepDefaults();
    void resetGivesDefaultRecord();
    void presetRecordBytes();
    void presetLoadRestoresStreamValues();
    void presetLoadClampsToRows();
    void presetLoadIgnores_data();
    void presetLoadIgnores();
};

void TestStrokeWidget::init()
{
    // Runs before each test function, so settings written by one test never become another test's
    // starting values.
    QSettings().clear();
}

void TestStrokeWidget::firstStart()
{
    // With no stored settings the panel must produce the built-in defaults: Bezier, Normal
    // rotation, smoothing 20, size 20, all controls off and the Simple mode with the random rows
    // hidden.
    StrokeWidget panel;
    const QSharedDataPointer<StrokeSettings> record = panel.strokeSettings();
    QCOMPARE(record->interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(record->rotationType(), StrokeRotation::Normal);
    QCOMPARE(record->smoothing(), 20.0);
    QCOMPARE(record->spacing(), 0.0);
    QCOMPARE(record->size(), 20.0);
    QCOMPARE(record->sizeRandom(), 0.0);
    QCOMPARE(record->rotation(), 0.0);
    QCOMPARE(record->positionRandomY(), 0.0);
    QCOMPARE(record->sizeControl(), ControlType::Off);
    QCOMPARE(record->positionRandomYControl(), ControlType::Off);
    QCOMPARE(choice(panel, "mInterpolation")->currentText(), QStringLiteral("Bezier"));
    QCOMPARE(choice(panel, "mRotationType")->currentText(), QStringLiteral("Normal"));
    QCOMPARE(choice(panel, "mControlType")->currentText(), QStringLiteral("Simple"));
    QCOMPARE(row(panel, "mSmoothing")->value(), 20.0);
    QCOMPARE(row(panel, "mDiameter")->value(), 20.0);
    for (const char *name : randomRowNames)
        QVERIFY2(row(panel, name)->isHidden(), name);
    QVERIFY(panel.findChild<QLabel *>(QStringLiteral("mPositionLabel"))->isHidden());
}

void TestStrokeWidget::panelModes_data()
{
    // Each row gives a control-type index, the page every row must show, and whether the random
    // rows and position label are visible; odd indices add the random rows, and indices 2 and 3
    // switch the rows to page 1.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("randomShown");
    QTest::newRow("Simple") << 0 << 0 << false;
    QTest::newRow("Simple + Random") << 1 << 0 << true;
    QTest::newRow("Full Control") << 2 << 1 << false;
    QTest::newRow("Full Control + Random") << 3 << 1 << true;
}

void TestStrokeWidget::panelModes()
{
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(bool, randomShown);
    StrokeWidget panel;
    // Changing the combo index is enough to drive the panel; no other call is needed before the
    // rows are read.
    choice(panel, "mControlType")->setCurrentIndex(mode);
    for (const char *name : rowNames)
        QCOMPARE(row(panel, name)->currentIndex(), page);
    for (const char *name : randomRowNames)
        QCOMPARE(row(panel, name)->isHidden(), !randomShown);
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("mPositionLabel"))->isHidden(), !randomShown);
    // Smoothing and spacing never offer a control.
    QVERIFY(!row(panel, "mSmoothing")->controlEnabled());
    QVERIFY(!row(panel, "mSpacing")->controlEnabled());
    // Diameter and the random Y row do offer a control, so the two negative checks above cannot
    // pass only because controls are switched off everywhere.
    QVERIFY(row(panel, "mDiameter")->controlEnabled());
    QVERIFY(row(panel, "mRandomY")->controlEnabled());
}

void TestStrokeWidget::editsReachTheRecord()
{
    StrokeWidget panel;
    // Index 1 of the interpolation box maps to EndPoints, and index 3 of the rotation box maps to
    // Tangent, as the checks below show.
    choice(panel, "mInterpolation")->setCurrentIndex(1);
    choice(panel, "mRotationType")->setCurrentIndex(3);
    row(panel, "mSmoothing")->setValue(42);
    row(panel, "mSpacing")->setValue(7.5);
    row(panel, "mDiameter")->setValue(33);
    row(panel, "mDiameter")->setControl(ControlType::Pressure);
    row(panel, "mDiameterRandom")->setValue(4);
    row(panel, "mDiameterRandom")->setControl(ControlType::Fade);
    row(panel, "mRotation")->setValue(90);
    row(panel, "mRotation")->setControl(ControlType::Fade);
    row(panel, "mRotationRandom")->setValue(15);
    row(panel, "mRotationRandom")->setControl(ControlType::Pressure);
    row(panel, "mRandomX")->setValue(2.5);
    row(panel, "mRandomX")->setControl(ControlType::Pressure);
    row(panel, "mRandomY")->setValue(3.5);
    row(panel, "mRandomY")->setControl(ControlType::Fade);
    // Each value and each control set on a row must appear in the same record, so a row wired to
    // the wrong field fails here.
    const QSharedDataPointer<StrokeSettings> record = panel.strokeSettings();
    QCOMPARE(record->interpolation(), StrokeInterpolation::EndPoints);
    QCOMPARE(record->rotationType(), StrokeRotation::Tangent);
    QCOMPARE(record->smoothing(), 42.0);
    QCOMPARE(record->spacing(), 7.5);
    QCOMPARE(record->size(), 33.0);
    QCOMPARE(record->sizeControl(), ControlType::Pressure);
    QCOMPARE(record->sizeRandom(), 4.0);
    QCOMPARE(record->sizeRandomControl(), ControlType::Fade);
    QCOMPARE(record->rotation(), 90.0);
    QCOMPARE(record->rotationControl(), ControlType::Fade);
    QCOMPARE(record->rotationRandom(), 15.0);
    QCOMPARE(record->rotationRandomControl(), ControlType::Pressure);
    QCOMPARE(record->positionRandomX(), 2.5);
    QCOMPARE(record->positionRandomXControl(), ControlType::Pressure);
    QCOMPARE(record->positionRandomY(), 3.5);
    QCOMPARE(record->positionRandomYControl(), ControlType::Fade);
}

void TestStrokeWidget::strokesKeepTheirRecord()
{
    StrokeWidget panel;
    // The record taken before the edits must keep its old values, so an edit has to give the panel
    // a new record rather than change one that a stroke may still hold.
    const QSharedDataPointer<StrokeSettings> before = panel.strokeSettings();
    row(panel, "mDiameter")->setValue(64);
    // Interpolation index 2 is Linear.
    choice(panel, "mInterpolation")->setCurrentIndex(2);
    QCOMPARE(before->size(), 20.0);
    QCOMPARE(before->interpolation(), StrokeInterpolation::Bezier);
    const QSharedDataPointer<StrokeSettings> after = panel.strokeSettings();
    QCOMPARE(after->size(), 64.0);
    QCOMPARE(after->interpolation(), StrokeInterpolation::Linear);
}

void TestStrokeWidget::settingsRoundTrip()
{
    {
        StrokeWidget panel;
        choice(panel, "mInterpolation")->setCurrentIndex(2);
        choice(panel, "mRotationType")->setCurrentIndex(0);
        choice(panel, "mControlType")->setCurrentIndex(3);
        row(panel, "mSmoothing")->setValue(55.5);
        row(panel, "mRotationRandom")->setValue(180);
        row(panel, "mRotationRandom")->setControl(ControlType::Pressure);
        row(panel, "mRandomY")->setValue(12);
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Stroke/Interpolation")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("Stroke/ControlType")).toInt(), 3);
    // Pressure is stored as the integer 2, the same value that restoredValuesStayExact writes for
    // SpacingControl.
    QCOMPARE(settings.value(QStringLiteral("Stroke/RotationRandomControl")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("Stroke/Smoothing")).toDouble(), 55.5);

    StrokeWidget panel;
    const QSharedDataPointer<StrokeSettings> record = panel.strokeSettings();
    QCOMPARE(record->interpolation(), StrokeInterpolation::Linear);
    // Rotation index 0 is Angle.
    QCOMPARE(record->rotationType(), StrokeRotation::Angle);
    QCOMPARE(record->smoothing(), 55.5);
    QCOMPARE(record->rotationRandom(), 180.0);
    QCOMPARE(record->rotationRandomControl(), ControlType::Pressure);
    QCOMPARE(record->positionRandomY(), 12.0);
    QCOMPARE(choice(panel, "mControlType")->currentIndex(), 3);
    QCOMPARE(row(panel, "mRotationRandom")->control(), ControlType::Pressure);
    // Control type 3 is Full Control + Random, so the restored rows show page 1 and the random Y
    // row is visible.
    QCOMPARE(row(panel, "mRotationRandom")->currentIndex(), 1);
    QVERIFY(!row(panel, "mRandomY")->isHidden());
}

void TestStrokeWidget::restoredValuesStayExact()
{
    QSettings settings;
    // Stored values lie outside what the rows can show: 150.55 is above the diameter row's
    // displayed maximum, and 2.25 has more decimals than the spacing row keeps.
    settings.setValue(QStringLiteral("Stroke/Size"), 150.55);
    settings.setValue(QStringLiteral("Stroke/Spacing"), 2.25);
    settings.setValue(QStringLiteral("Stroke/SpacingControl"), 2);
    StrokeWidget panel;
    // The rows show 100 and 2.3, but the record keeps the exact stored 150.55 and 2.25, so
    // restoring settings must not send values back through the rows.
    QCOMPARE(row(panel, "mDiameter")->value(), 100.0);
    QCOMPARE(row(panel, "mSpacing")->value(), 2.3);
    QCOMPARE(panel.strokeSettings()->size(), 150.55);
    QCOMPARE(panel.strokeSettings()->spacing(), 2.25);
    // A stored spacing control is kept in the record even though the spacing row never offers a
    // control.
    QCOMPARE(panel.strokeSettings()->spacingControl(), ControlType::Pressure);
    QVERIFY(!row(panel, "mSpacing")->controlEnabled());
}

void TestStrokeWidget::unusableSettingsKeepDefaults()
{
    QSettings settings;
    // Each setting is unusable in its own way: text where a number is expected, an interpolation
    // or control type beyond the known values, and a negative control. Each must leave its
    // default, and one bad key must not stop the others from loading.
    settings.setValue(QStringLiteral("Stroke/Size"), QStringLiteral("nan"));
    settings.setValue(QStringLiteral("Stroke/Interpolation"), 7);
    settings.setValue(QStringLiteral("Stroke/SizeControl"), -1);
    settings.setValue(QStringLiteral("Stroke/ControlType"), 9);
    settings.setValue(QStringLiteral("Stroke/Rotation"), QStringLiteral("north"));
    StrokeWidget panel;
    QCOMPARE(panel.strokeSettings()->size(), 20.0);
    QCOMPARE(panel.strokeSettings()->interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(panel.strokeSettings()->sizeControl(), ControlType::Off);
    QCOMPARE(panel.strokeSettings()->rotation(), 0.0);
    QCOMPARE(choice(panel, "mControlType")->currentIndex(), 0);
}

void TestStrokeWidget::resetGivesDefaultRecord()
{
    StrokeWidget panel;
    choice(panel, "mInterpolation")->setCurrentIndex(2);
    choice(panel, "mRotationType")->setCurrentIndex(0);
    row(panel, "mDiameter")->setValue(80);
    row(panel, "mDiameter")->setControl(ControlType::Fade);
    // This record is taken before the reset and must still show the edited 80 and Linear
    // afterwards.
    const QSharedDataPointer<StrokeSettings> held = panel.strokeSettings();
    // The reset button must restore both the widgets and the record; checking only one of them
    // would miss a reset that updates the display but not the record.
    panel.findChild<QPushButton *>(QStringLiteral("mButtonReset"))->click();
    QCOMPARE(choice(panel, "mInterpolation")->currentText(), QStringLiteral("Bezier"));
    QCOMPARE(choice(panel, "mRotationType")->currentText(), QStringLiteral("Normal"));
    QCOMPARE(panel.strokeSettings()->interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(panel.strokeSettings()->rotationType(), StrokeRotation::Normal);
    QCOMPARE(panel.strokeSettings()->size(), 20.0);
    QCOMPARE(panel.strokeSettings()->sizeControl(), ControlType::Off);
    QCOMPARE(row(panel, "mDiameter")->value(), 20.0);
    QCOMPARE(row(panel, "mDiameter")->control(), ControlType::Off);
    QCOMPARE(held->size(), 80.0);
    QCOMPARE(held->interpolation(), StrokeInterpolation::Linear);
}

void TestStrokeWidget::presetRecordBytes()
{
    StrokeWidget panel;
    choice(panel, "mInterpolation")->setCurrentIndex(1);
    row(panel, "mSpacing")->setValue(1.5);
    row(panel, "mRandomX")->setValue(2.5);
    row(panel, "mRandomY")->setValue(3.5);
    row(panel, "mRotation")->setValue(45);
    row(panel, "mRotationRandom")->setValue(10);
    row(panel, "mSmoothing")->setValue(30);
    row(panel, "mDiameter")->setValue(12);
    row(panel, "mDiameterRandom")->setValue(6);
    // The record holds version 100, the interpolation index and the eight stream values; rotation
    // type, controls and panel mode are not written, which is why they are left at their defaults
    // here.
    const QByteArray bytes = savedRecord(panel);
    QCOMPARE(bytes.size(), 76);
    // Comparing hex strings makes a failure print readable bytes rather than binary data.
    QCOMPARE(bytes.toHex(), strokeRecord(100, 1, 1.5, 2.5, 3.5, 45, 10, 30, 12, 6).toHex());
}

void TestStrokeWidget::presetLoadRestoresStreamValues()
{
    StrokeWidget panel;
    // Rotation index 1 is Initial; it and the controls set here must survive the load.
    choice(panel, "mRotationType")->setCurrentIndex(1);
    choice(panel, "mControlType")->setCurrentIndex(2);
    row(panel, "mDiameter")->setControl(ControlType::Pressure);
    row(panel, "mDiameterRandom")->setControl(ControlType::Fade);
    // Interpolation 2 in the record loads as Linear, in both the record and the combo box.
    loadRecord(panel, strokeRecord(100, 2, 4, 5, 6, 90, 20, 50, 40, 8));
    const QSharedDataPointer<StrokeSettings> record = panel.strokeSettings();
    QCOMPARE(record->interpolation(), StrokeInterpolation::Linear);
    QCOMPARE(record->spacing(), 4.0);
    QCOMPARE(record->positionRandomX(), 5.0);
    QCOMPARE(record->positionRandomY(), 6.0);
    QCOMPARE(record->rotation(), 90.0);
    QCOMPARE(record->rotationRandom(), 20.0);
    QCOMPARE(record->smoothing(), 50.0);
    QCOMPARE(record->size(), 40.0);
    QCOMPARE(record->sizeRandom(), 8.0);
    QCOMPARE(choice(panel, "mInterpolation")->currentText(), QStringLiteral("Linear"));
    QCOMPARE(row(panel, "mDiameter")->value(), 40.0);
    QCOMPARE(row(panel, "mRandomY")->value(), 6.0);
    // Rotation type, controls and panel mode are not part of the record.
    QCOMPARE(record->rotationType(), StrokeRotation::Initial);
    QCOMPARE(choice(panel, "mControlType")->currentIndex(), 2);
    QCOMPARE(record->sizeControl(), ControlType::Pressure);
    QCOMPARE(row(panel, "mDiameter")->control(), ControlType::Pressure);
    QCOMPARE(row(panel, "mDiameterRandom")->control(), ControlType::Fade);
}

void TestStrokeWidget::presetLoadClampsToRows()
{
    StrokeWidget panel;
    // On a preset load the size 500 is clamped to the row's 100 in the record as well as the row,
    // unlike a settings restore, and the size random value 1.25 comes back as the row's 1.3.
    // Interpolation 3 is accepted here, while presetLoadIgnores rejects 4.
    loadRecord(panel, strokeRecord(100, 3, 0, 0, 0, 0, 0, 20, 500, 1.25));
    QCOMPARE(row(panel, "mDiameter")->value(), 100.0);
    QCOMPARE(panel.strokeSettings()->size(), 100.0);
    QCOMPARE(panel.strokeSettings()->sizeRandom(), 1.3);
}

void TestStrokeWidget::presetLoadIgnores_data()
{
    // Every rejected record carries 9 in each field, so any value applied before the rejection
    // would differ from the defaults checked afterwards.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("warns");
    // Records of another version are skipped without a warning; a truncated record (40 of 76
    // bytes), a NaN size or an unknown interpolation must produce a warning.
    QTest::newRow("version 101") << strokeRecord(101, 0, 9, 9, 9, 9, 9, 9, 9, 9) << false;
    QTest::newRow("version 99") << strokeRecord(99, 0, 9, 9, 9, 9, 9, 9, 9, 9) << false;
    QTest::newRow("short") << strokeRecord(100, 0, 9, 9, 9, 9, 9, 9, 9, 9).left(40) << true;
    QTest::newRow("size not a number") << strokeRecord(100, 0, 9, 9, 9, 9, 9, 9, qQNaN(), 9) << true;
    QTest::newRow("unknown interpolation") << strokeRecord(100, 4, 9, 9, 9, 9, 9, 9, 9, 9) << true;
}

void TestStrokeWidget::presetLoadIgnores()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, warns);
    StrokeWidget panel;
    // The "." pattern matches any warning text; QTest fails the test if a message marked as
    // ignored is never emitted, so the warning rows really require one.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
    loadRecord(panel, record);
    // After the rejection both the record and the rows must still hold the defaults from
    // firstStart.
    QCOMPARE(panel.strokeSettings()->interpolation(), StrokeInterpolation::Bezier);
    QCOMPARE(panel.strokeSettings()->size(), 20.0);
    QCOMPARE(panel.strokeSettings()->spacing(), 0.0);
    QCOMPARE(row(panel, "mSmoothing")->value(), 20.0);
}

QUENWICK_TEST_MAIN(TestStrokeWidget)
#include "tst_strokewidget.moc"
