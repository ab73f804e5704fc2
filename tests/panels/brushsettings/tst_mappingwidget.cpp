/*
 * Exercises the texture-mapping panel through its named child controls, its settings, its preset
 * records and its control-input paths. Each test starts from cleared settings, so a new panel sees
 * a first start, and values stored by one panel are checked on a second panel built after the
 * first is gone. Preset records are built byte by byte with ByteWriter in the versioned layout and
 * read back with loadRecord, while signal spies check what a change or a load emits. The last
 * tests check the map mode each tool forces and the texture transform built for a given size.
 */
#include "bytewriter.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/controls/qslidercombo.h"
#include "presetrecord.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

namespace {

QSliderCombo *control(const MappingWidget &panel, const char *name)
{
    // Callers use the result directly, so every name passed here must match a child's object name.
    return panel.findChild<QSliderCombo *>(QLatin1String(name));
}

QComboBox *combo(const MappingWidget &panel, const char *name)
{
    return panel.findChild<QComboBox *>(QLatin1String(name));
}

// The record's fields after id and version, as the layout gives them.
ByteWriter &mappingFields(ByteWriter &writer, quint32 mode, double scaleX, double scaleY, double rotation,
                          double offsetX, double offsetY, quint32 period, quint32 speed)
{
    // Mode, period and speed are 32-bit integers and the five geometric values are doubles;
    // versions 101 and 102 append their fields after these.
    return writer.u32(mode).f64(scaleX).f64(scaleY).f64(rotation).f64(offsetX).f64(offsetY).u32(period).u32(speed);
}

} // namespace

class TestMappingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStart();
    void settingsRoundTrip();
    void widenedRangeKeepsItsValue_data();
    void widenedRangeKeepsItsValue();
    void presetRecordBytes();
    void presetRoundTrip();
    void presetLoad_data();
    void presetLoad();
    void damagedPresetChangesNothing_data();
    void damagedPresetChangesNothing();
    void controlPaths_data();
    void controlPaths();
    void controlPathsIgnoreOtherInput_data();
    void controlPathsIgnoreOtherInput();
    void resetRestoresDefaults();
    void signalsFollowControls();
    void prepareForTool_data();
    void prepareForTool();
    void transform_data();
    void transform();
};

void TestMappingWidget::initTestCase()
{
    // Registered so the spies can hold TexMapMode arguments and value<TexMapMode>() can read them
    // back.
    qRegisterMetaType<TexMapMode>("TexMapMode");
}

void TestMappingWidget::init()
{
    // Every test starts as a first start, with no stored values or ranges.
    QSettings().clear();
}

void TestMappingWidget::firstStart()
{
    MappingWidget panel;
    // The getters report scales as fractions of the control value, so the first-start scale of 1.0
    // is the control at 100.
    QCOMPARE(panel.texMapMode(), TexMapMode::Length);
    QCOMPARE(panel.scaleX(), 1.0);
    QCOMPARE(panel.scaleY(), 1.0);
    QCOMPARE(panel.rotation(), 0.0);
    QCOMPARE(panel.offsetX(), 0.0);
    QCOMPARE(panel.shiftY(), 0.0);
    QCOMPARE(panel.cyclePeriod(), 1.0);
    QCOMPARE(panel.cycleSpeed(), 0.0);
    QCOMPARE(panel.wrapX(), 0);
    QCOMPARE(panel.wrapY(), 0);
    QVERIFY(!panel.findChild<QCheckBox *>(QStringLiteral("mPreview"))->isChecked());
    // The stored-range defaults narrow every range to at most 0..100.
    QCOMPARE(control(panel, "mRotation")->minimum(), 0.0);
    QCOMPARE(control(panel, "mRotation")->maximum(), 100.0);
    QCOMPARE(control(panel, "mCycleSpeed")->minimum(), 0.0);
    QCOMPARE(control(panel, "mCycleSpeed")->maximum(), 5.0);
    // The spin box's two decimals show the smallest scale as 0.
    QCOMPARE(control(panel, "mScaleX")->minimum(), 0.0);
    QCOMPARE(control(panel, "mScaleX")->maximum(), 100.0);
    QCOMPARE(control(panel, "mCyclePeriod")->minimum(), 1.0);
    QCOMPARE(control(panel, "mCyclePeriod")->maximum(), 10.0);
    QCOMPARE(control(panel, "mOffsetY")->maximum(), 1.0);
}

void TestMappingWidget::settingsRoundTrip()
{
    {
        MappingWidget panel;
        // The combo index equals the enum's integer value, as every setCurrentIndex(int(...)) call
        // here assumes.
        combo(panel, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Fill));
        control(panel, "mScaleX")->setValue(50);
        control(panel, "mScaleY")->setValue(25);
        control(panel, "mRotation")->setValue(45);
        control(panel, "mOffsetX")->setValue(0.25);
        control(panel, "mOffsetY")->setValue(0.5);
        control(panel, "mShiftX")->setValue(0.75);
        control(panel, "mShiftY")->setValue(0.125);
        control(panel, "mCyclePeriod")->setValue(4);
        control(panel, "mCycleSpeed")->setValue(2.5);
        combo(panel, "mWrapX")->setCurrentIndex(1);
        combo(panel, "mWrapY")->setCurrentIndex(2);
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Mapping/TexMapMode")).toInt(), int(TexMapMode::Fill));
    // Settings hold raw control values (50, not 0.5), and each control's range sits under its own
    // key, such as mCycleSpeed/max.
    QCOMPARE(settings.value(QStringLiteral("Mapping/ScaleX")).toDouble(), 50.0);
    QCOMPARE(settings.value(QStringLiteral("Mapping/CycleSpeed")).toDouble(), 2.5);
    QCOMPARE(settings.value(QStringLiteral("Mapping/WrapY")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("Mapping/mCycleSpeed/max")).toDouble(), 5.0);

    MappingWidget restored;
    QCOMPARE(restored.texMapMode(), TexMapMode::Fill);
    // Scale 50 of 100 reads back as 0.5, and cycle speed 2.5 of its 0..5 range as 0.5; rotation,
    // offsets and period come back as set.
    QCOMPARE(restored.scaleX(), 0.5);
    QCOMPARE(restored.scaleY(), 0.25);
    QCOMPARE(restored.rotation(), 45.0);
    QCOMPARE(restored.offsetX(), 0.25);
    QCOMPARE(restored.offsetY(), 0.5);
    QCOMPARE(restored.shiftX(), 0.75);
    // 0.125 comes back as 0.13 because the shift controls keep two decimals.
    QCOMPARE(restored.shiftY(), 0.13);
    QCOMPARE(restored.cyclePeriod(), 4.0);
    QCOMPARE(restored.cycleSpeed(), 0.5);
    QCOMPARE(restored.wrapX(), 1);
    QCOMPARE(restored.wrapY(), 2);
}

void TestMappingWidget::widenedRangeKeepsItsValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("value");

    // Both values lie below the default minimum of 0, so they survive only if the widened minimum
    // is stored and restored along with the value.
    QTest::newRow("rotation") << "mRotation" << -180.0 << -45.0;
    QTest::newRow("cycle speed") << "mCycleSpeed" << -5.0 << -3.0;
}

void TestMappingWidget::widenedRangeKeepsItsValue()
{
    QFETCH(QString, name);
    QFETCH(double, minimum);
    QFETCH(double, value);

    {
        MappingWidget panel;
        control(panel, qPrintable(name))->setMinimum(minimum);
        control(panel, qPrintable(name))->setValue(value);
        QCOMPARE(control(panel, qPrintable(name))->value(), value);
    }
    MappingWidget restored;
    QCOMPARE(control(restored, qPrintable(name))->minimum(), minimum);
    QCOMPARE(control(restored, qPrintable(name))->value(), value);
}

void TestMappingWidget::presetRecordBytes()
{
    MappingWidget panel;
    combo(panel, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Vertex));
    control(panel, "mScaleX")->setValue(50);
    control(panel, "mScaleY")->setValue(75);
    control(panel, "mRotation")->setValue(30);
    control(panel, "mOffsetX")->setValue(0.25);
    control(panel, "mOffsetY")->setValue(0.5);
    control(panel, "mShiftX")->setValue(0.125);
    control(panel, "mShiftY")->setValue(0.0625);
    control(panel, "mCyclePeriod")->setValue(3.9);
    control(panel, "mCycleSpeed")->setValue(2.7);
    combo(panel, "mWrapX")->setCurrentIndex(2);
    combo(panel, "mWrapY")->setCurrentIndex(1);

    const QByteArray bytes = savedRecord(panel);

    ByteWriter expected;
    // Identifier and version 102, the newest layout that presetLoad reads.
    expected.u32(0x4D415050).u32(102);
    // Vertex is mode 3 and the scales are written as control values; period 3.9 and speed 2.7 are
    // written as 3 and 2, the fraction dropped, and after the wrap modes come the shifts rounded
    // to two decimals (0.125 to 0.13, 0.0625 to 0.06).
    mappingFields(expected, 3, 50, 75, 30, 0.25, 0.5, 3, 2).u32(2).u32(1).f64(0.13).f64(0.06);
    // Compared as hex so that a mismatch shows which bytes differ.
    QCOMPARE(bytes.toHex(), expected.bytes().toHex());
}

void TestMappingWidget::presetRoundTrip()
{
    QByteArray bytes;
    {
        MappingWidget panel;
        combo(panel, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Fit));
        control(panel, "mScaleY")->setValue(12.5);
        control(panel, "mShiftX")->setValue(0.5);
        combo(panel, "mWrapY")->setCurrentIndex(2);
        bytes = savedRecord(panel);
    }
    // Cleared so that the loaded panel's values can only come from the record.
    QSettings().clear();
    MappingWidget panel;
    loadRecord(panel, bytes);
    QCOMPARE(panel.texMapMode(), TexMapMode::Fit);
    // 12.5 on the control reads back as 0.125.
    QCOMPARE(panel.scaleY(), 0.125);
    QCOMPARE(panel.shiftX(), 0.5);
    QCOMPARE(panel.wrapY(), 2);
}

void TestMappingWidget::presetLoad_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("wrapX");
    QTest::addColumn<double>("shiftX");
    QTest::addColumn<double>("cycleSpeed");
    ByteWriter v100;
    // Version 100 stops after the speed; 101 adds the two wrap modes and 102 the two shifts.
    mappingFields(v100.u32(0x4D415050).u32(100), 2, 40, 40, 10, 0.1, 0.2, 5, 3);
    // The panel starts with wrap X at 1, so an applied record without wrap fields sets it back to
    // 0 rather than keeping it.
    QTest::newRow("version 100: no wrap, no shift") << v100.bytes() << true << 0 << 0.0 << 3.0;
    ByteWriter v101;
    mappingFields(v101.u32(0x4D415050).u32(101), 2, 40, 40, 10, 0.1, 0.2, 5, 4).u32(2).u32(1);
    QTest::newRow("version 101: wrap, no shift") << v101.bytes() << true << 2 << 0.0 << 4.0;
    ByteWriter v102;
    mappingFields(v102.u32(0x4D415050).u32(102), 2, 40, 40, 10, 0.1, 0.2, 5, 1).u32(1).u32(1).f64(0.3).f64(0.4);
    QTest::newRow("version 102") << v102.bytes() << true << 1 << 0.3 << 1.0;
    ByteWriter v99;
    mappingFields(v99.u32(0x4D415050).u32(99), 2, 40, 40, 10, 0.1, 0.2, 5, 3);
    // Below version 100 nothing is applied: wrap X stays 1, the speed stays 2 and no mode signal
    // is sent.
    QTest::newRow("version 99 is ignored") << v99.bytes() << false << 1 << 0.0 << 2.0;
}

void TestMappingWidget::presetLoad()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, applied);
    QFETCH(int, wrapX);
    QFETCH(double, shiftX);
    QFETCH(double, cycleSpeed);
    MappingWidget panel;
    // Moved away from first-start values so the rows can tell an applied record from an ignored
    // one.
    combo(panel, "mWrapX")->setCurrentIndex(1);
    control(panel, "mCycleSpeed")->setValue(2);
    QSignalSpy modeChanged(&panel, &MappingWidget::mapModeChanged);
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    loadRecord(panel, record);
    QCOMPARE(panel.wrapX(), wrapX);
    QCOMPARE(panel.shiftX(), shiftX);
    QCOMPARE(control(panel, "mCycleSpeed")->value(), cycleSpeed);
    // Mode 2 is Fill, and scale 40 reads back as 0.4.
    QCOMPARE(panel.texMapMode(), applied ? TexMapMode::Fill : TexMapMode::Length);
    QCOMPARE(panel.scaleX(), applied ? 0.4 : 1.0);
    QCOMPARE(panel.cyclePeriod(), applied ? 5.0 : 1.0);
    QCOMPARE(modeChanged.isEmpty(), !applied);
    if (applied) {
        QCOMPARE(modeChanged.last().at(0).value<TexMapMode>(), TexMapMode::Fill);
        QVERIFY(!updated.isEmpty());
    }
}

void TestMappingWidget::damagedPresetChangesNothing_data()
{
    QTest::addColumn<QByteArray>("record");
    ByteWriter shortRecord;
    // Cut after the first double, well before the fields that version 102 needs.
    shortRecord.u32(0x4D415050).u32(102).u32(2).f64(40);
    QTest::newRow("short") << shortRecord.bytes();
    ByteWriter badMode;
    // 9 is outside the map modes, as wrap 3 below is outside the 0 to 2 used elsewhere.
    mappingFields(badMode.u32(0x4D415050).u32(100), 9, 40, 40, 10, 0.1, 0.2, 5, 3);
    QTest::newRow("unknown map mode") << badMode.bytes();
    ByteWriter badWrap;
    mappingFields(badWrap.u32(0x4D415050).u32(101), 2, 40, 40, 10, 0.1, 0.2, 5, 3).u32(3).u32(0);
    QTest::newRow("unknown wrap") << badWrap.bytes();
    ByteWriter notANumber;
    // NaN fills the field at its full size, so the load must also reject values that are not
    // numbers.
    mappingFields(notANumber.u32(0x4D415050).u32(100), 2, qQNaN(), 40, 10, 0.1, 0.2, 5, 3);
    QTest::newRow("scale not a number") << notANumber.bytes();
}

void TestMappingWidget::damagedPresetChangesNothing()
{
    QFETCH(QByteArray, record);
    MappingWidget panel;
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    // Each damaged row must log exactly this warning; the panel then keeps every first-start value
    // and emits no update.
    QTest::ignoreMessage(QtWarningMsg, "Mapping preset record is damaged; the mapping is left as it was");
    loadRecord(panel, record);
    QCOMPARE(panel.texMapMode(), TexMapMode::Length);
    QCOMPARE(panel.scaleX(), 1.0);
    QCOMPARE(panel.cyclePeriod(), 1.0);
    QVERIFY(updated.isEmpty());
}

void TestMappingWidget::controlPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<double>("value");
    // Ranges on a first start: scales 0..100 (0.001 at two decimals), rotation 0..100, the rest 0..1.
    QTest::newRow("scalex") << "/mapping/scalex" << 0.5 << QStringList{"mScaleX"} << 50.0;
    QTest::newRow("scaley") << "/mapping/scaley" << 0.25 << QStringList{"mScaleY"} << 25.0;
    // The combined path moves both scale controls.
    QTest::newRow("scale") << "/mapping/scale" << 0.5 << QStringList{"mScaleX", "mScaleY"} << 50.0;
    // The fraction is spread over the control's range: 0.3 of 0..100 is 30.
    QTest::newRow("rotation") << "/mapping/rotation" << 0.3 << QStringList{"mRotation"} << 30.0;
    QTest::newRow("offsetx") << "/mapping/offsetx" << 0.25 << QStringList{"mOffsetX"} << 0.25;
    QTest::newRow("offsety") << "/mapping/offsety" << 0.75 << QStringList{"mOffsetY"} << 0.75;
    QTest::newRow("shiftx") << "/mapping/shiftx" << 0.5 << QStringList{"mShiftX"} << 0.5;
    QTest::newRow("shifty") << "/mapping/shifty" << 0.1 << QStringList{"mShiftY"} << 0.1;
    // A fraction of 3 is clamped to the top of the 0..1 range.
    QTest::newRow("beyond the range") << "/mapping/offsetx" << 3.0 << QStringList{"mOffsetX"} << 1.0;
}

void TestMappingWidget::controlPaths()
{
    QFETCH(QString, path);
    QFETCH(double, fraction);
    QFETCH(QStringList, controls);
    QFETCH(double, value);
    MappingWidget panel;
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    // The panel is never called here: the value reaches it through App's controlInput under the
    // path.
    App::instance()->controlInput(path, QVariantList{fraction});
    for (const QString &name : controls)
        QCOMPARE(panel.findChild<QSliderCombo *>(name)->value(), value);
    QVERIFY(!updated.isEmpty());
}

void TestMappingWidget::controlPathsIgnoreOtherInput_data()
{
    QTest::addColumn<QVariantList>("values");
    // Only a single finite number is taken; no value, two values, text and NaN all leave scale X
    // at 1 and emit nothing.
    QTest::newRow("none") << QVariantList{};
    QTest::newRow("two values") << QVariantList{0.5, 0.5};
    QTest::newRow("text") << QVariantList{QStringLiteral("half")};
    QTest::newRow("not a number") << QVariantList{qQNaN()};
}

void TestMappingWidget::controlPathsIgnoreOtherInput()
{
    QFETCH(QVariantList, values);
    MappingWidget panel;
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    App::instance()->controlInput(QStringLiteral("/mapping/scalex"), values);
    QCOMPARE(panel.scaleX(), 1.0);
    QVERIFY(updated.isEmpty());
}

void TestMappingWidget::resetRestoresDefaults()
{
    MappingWidget panel;
    combo(panel, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Fit));
    control(panel, "mScaleX")->setValue(30);
    control(panel, "mRotation")->setValue(60);
    control(panel, "mShiftY")->setValue(0.5);
    control(panel, "mCycleSpeed")->setValue(4);
    combo(panel, "mWrapX")->setCurrentIndex(2);
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    // Reset puts the controls back to first-start values, except the cycle period, which goes to
    // 10, and leaves the map mode as it was.
    panel.findChild<QPushButton *>(QStringLiteral("mButtonReset"))->click();
    QCOMPARE(panel.scaleX(), 1.0);
    QCOMPARE(panel.rotation(), 0.0);
    QCOMPARE(panel.shiftY(), 0.0);
    QCOMPARE(panel.cycleSpeed(), 0.0);
    QCOMPARE(panel.cyclePeriod(), 10.0);
    QCOMPARE(panel.wrapX(), 0);
    QCOMPARE(panel.texMapMode(), TexMapMode::Fit);
    QVERIFY(!updated.isEmpty());
}

void TestMappingWidget::signalsFollowControls()
{
    MappingWidget panel;
    QSignalSpy preview(&panel, &MappingWidget::previewUpdated);
    QSignalSpy speed(&panel, &MappingWidget::cycleSpeedChanged);
    QSignalSpy period(&panel, &MappingWidget::cyclePeriodChanged);
    QSignalSpy mode(&panel, &MappingWidget::mapModeChanged);
    QSignalSpy updated(&panel, &MappingWidget::mappingUpdated);
    panel.findChild<QCheckBox *>(QStringLiteral("mPreview"))->setChecked(true);
    control(panel, "mCycleSpeed")->setValue(2.5);
    control(panel, "mCyclePeriod")->setValue(7);
    combo(panel, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Time));
    combo(panel, "mWrapY")->setCurrentIndex(1);
    // Speed is signalled as a fraction of its 0..5 range (2.5 gives 0.5), while the period is
    // signalled as set.
    QCOMPARE(preview.last().at(0).toBool(), true);
    QCOMPARE(speed.last().at(0).toDouble(), 0.5);
    QCOMPARE(period.last().at(0).toDouble(), 7.0);
    QCOMPARE(mode.last().at(0).value<TexMapMode>(), TexMapMode::Time);
    // Of these five changes, exactly one emits mappingUpdated.
    QCOMPARE(updated.count(), 1);
}

void TestMappingWidget::prepareForTool_data()
{
    QTest::addColumn<TexMapMode>("before");
    QTest::addColumn<ToolType>("tool");
    QTest::addColumn<TexMapMode>("after");
    // Roller turns Vertex into Length but keeps Time; Quad, Brush and Path turn their modes into
    // Vertex; Lines, Rays and Polygon keep theirs.
    QTest::newRow("roller, vertex") << TexMapMode::Vertex << ToolType::Roller << TexMapMode::Length;
    QTest::newRow("roller, time") << TexMapMode::Time << ToolType::Roller << TexMapMode::Time;
    QTest::newRow("quad, length") << TexMapMode::Length << ToolType::Quad << TexMapMode::Vertex;
    QTest::newRow("lines, length") << TexMapMode::Length << ToolType::Lines << TexMapMode::Length;
    QTest::newRow("rays, length") << TexMapMode::Length << ToolType::Rays << TexMapMode::Length;
    QTest::newRow("brush, time") << TexMapMode::Time << ToolType::Brush << TexMapMode::Vertex;
    QTest::newRow("path, input") << TexMapMode::Input << ToolType::Path << TexMapMode::Vertex;
    QTest::newRow("polygon, fill") << TexMapMode::Fill << ToolType::Polygon << TexMapMode::Fill;
}

void TestMappingWidget::prepareForTool()
{
    QFETCH(TexMapMode, before);
    QFETCH(ToolType, tool);
    QFETCH(TexMapMode, after);
    MappingWidget panel;
    combo(panel, "mTexMapMode")->setCurrentIndex(int(before));
    QSignalSpy changed(&panel, &MappingWidget::mapModeChanged);
    panel.prepareForTool(tool);
    QCOMPARE(panel.texMapMode(), after);
    // mapModeChanged is sent only when the tool changes the mode.
    QCOMPARE(changed.isEmpty(), before == after);
}

void TestMappingWidget::transform_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("shiftX");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("mapped");
    // Worked by hand from the steps: stretch to (b, a), shift, centre, scale,
    // rotate by minus the angle, offset, uncentre, back to 0..1.
    QTest::newRow("identity") << QSize(64, 64) << 100.0 << 0.0 << 0.0 << 0.0 << QPointF(0.3, 0.7) << QPointF(0.3, 0.7);
    QTest::newRow("wide, turned, centre stays")
        << QSize(200, 100) << 100.0 << 90.0 << 0.0 << 0.0 << QPointF(0.5, 0.5) << QPointF(0.5, 0.5);
    // (0, 0) on 200×100 is stretched and centred to (-1, -0.25), turned by minus 90 degrees to
    // (-0.25, 1), and uncentred to (0.25, 1.5).
    QTest::newRow("wide, turned, corner")
        << QSize(200, 100) << 100.0 << 90.0 << 0.0 << 0.0 << QPointF(0, 0) << QPointF(0.25, 1.5);
    QTest::newRow("wide, turned, far corner")
        << QSize(200, 100) << 100.0 << 90.0 << 0.0 << 0.0 << QPointF(1, 1) << QPointF(0.75, -0.5);
    QTest::newRow("tall, turned") << QSize(100, 200) << 100.0 << 90.0 << 0.0 << 0.0 << QPointF(0, 0)
                                  << QPointF(-0.5, 0.75);
    // Scale 50 halves the centred point (-0.5, -0.5) to (-0.25, -0.25); offset 0.25 moves x to 0,
    // and uncentring gives (0.5, 0.25).
    QTest::newRow("half scale, offset") << QSize(100, 100) << 50.0 << 0.0 << 0.25 << 0.0 << QPointF(0, 0)
                                        << QPointF(0.5, 0.25);
    QTest::newRow("half scale, shift") << QSize(100, 100) << 50.0 << 0.0 << 0.0 << 0.5 << QPointF(0, 0)
                                       << QPointF(0.75, 0.25);
}

void TestMappingWidget::transform()
{
    QFETCH(QSize, size);
    QFETCH(double, scale);
    QFETCH(double, rotation);
    QFETCH(double, offsetX);
    QFETCH(double, shiftX);
    QFETCH(QPointF, point);
    QFETCH(QPointF, mapped);
    MappingWidget panel;
    control(panel, "mScaleX")->setValue(scale);
    control(panel, "mScaleY")->setValue(scale);
    control(panel, "mRotation")->setValue(rotation);
    control(panel, "mOffsetX")->setValue(offsetX);
    control(panel, "mShiftX")->setValue(shiftX);
    const QPointF result = panel.transform(size).map(point);
    // A small tolerance is used because the 90-degree rotation leaves rounding errors of about
    // 1e-16 where exact zeros are expected.
    QVERIFY2(qAbs(result.x() - mapped.x()) < 1e-9 && qAbs(result.y() - mapped.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(result.x()).arg(result.y())));
}

QUENWICK_TEST_MAIN(TestMappingWidget)
#include "tst_mappingwidget.moc"
