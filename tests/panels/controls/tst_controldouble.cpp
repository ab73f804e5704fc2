/*
 * Checks ControlComboBox's choices and a ControlDouble row: its value kept within its range and
 * shown to one decimal, a slider that holds the shown value times 100, the four step buttons, the
 * control selector and the switch between its simple and full pages. Internal widgets are reached
 * by object name with findChild, so renaming mSpinBoxValue, mSliderValue, the step buttons or
 * mControlType breaks these tests. Signals are read through QSignalSpy, which is why ControlType
 * is registered once before the tests run.
 */
#include "panels/controls/controlcombobox.h"
#include "panels/controls/controldouble.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

class TestControlDouble : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void comboBoxOffersControlTypes();
    void startsSimpleWithSelectorDisabled();
    void setValueMovesSpinBoxAndSlider_data();
    void setValueMovesSpinBoxAndSlider();
    void sliderSetsValue();
    void stepButtons_data();
    void stepButtons();
    void setControlEnablesSelector();
    void selectorAnnouncesControl();
    void pagesSwitch();
};

void TestControlDouble::initTestCase()
{
    // QSignalSpy can only store controlChanged's argument, and value<ControlType>() can only
    // return it, once the type is known to the meta-type system.
    qRegisterMetaType<ControlType>("ControlType");
}

void TestControlDouble::comboBoxOffersControlTypes()
{
    // Items come in the order Off, Fade, Pressure, with Off chosen on construction.
    ControlComboBox combo(nullptr);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(0), QStringLiteral("Off"));
    QCOMPARE(combo.itemText(1), QStringLiteral("Fade"));
    QCOMPARE(combo.itemText(2), QStringLiteral("Pressure"));
    QCOMPARE(combo.currentIndex(), 0);
    combo.setControl(ControlType::Pressure);
    // setControl picks the item by control type: Pressure is the third item.
    QCOMPARE(combo.currentIndex(), 2);
}

void TestControlDouble::startsSimpleWithSelectorDisabled()
{
    ControlDouble row;
    QCOMPARE(row.currentIndex(), 0);
    QVERIFY(!row.controlEnabled());
    QCOMPARE(row.control(), ControlType::Off);
    // One decimal is the rounding the setValue rows rely on.
    QCOMPARE(row.findChild<QDoubleSpinBox *>(QStringLiteral("mSpinBoxValue"))->decimals(), 1);
}

void TestControlDouble::setValueMovesSpinBoxAndSlider_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("position");
    // Range 1 to 100.
    QTest::newRow("inside") << 20.0 << 20.0 << 2000;
    // 12.34 shows as 12.3 at one decimal, and the slider follows the rounded value, 1230, not
    // 1234.
    QTest::newRow("one decimal") << 12.34 << 12.3 << 1230;
    // 2.3 has no exact binary form, so 2.3 × 100 is a hair under 230; a truncating conversion
    // would give 229.
    QTest::newRow("binary fraction") << 2.3 << 2.3 << 230;
    // Out-of-range values are clamped to the nearest bound before the slider is set.
    QTest::newRow("above") << 250.0 << 100.0 << 10000;
    QTest::newRow("below") << -3.0 << 1.0 << 100;
    // 1e300 times 100 would not fit the slider's int; clamping to 100 first keeps the position at
    // 10000.
    QTest::newRow("huge") << 1e300 << 100.0 << 10000;
}

void TestControlDouble::setValueMovesSpinBoxAndSlider()
{
    QFETCH(double, value);
    QFETCH(double, shown);
    QFETCH(int, position);
    ControlDouble row;
    row.setMinimum(1);
    row.setMaximum(100);
    // Starting at 50, every row's value is a change, so at least one valueChanged is expected.
    row.setValue(50);
    QSignalSpy changed(&row, &ControlDouble::valueChanged);
    row.setValue(value);
    QCOMPARE(row.value(), shown);
    QCOMPARE(row.findChild<QSlider *>(QStringLiteral("mSliderValue"))->value(), position);
    QVERIFY(!changed.isEmpty());
    // The last announcement carries the clamped and rounded value, not the one passed in.
    QCOMPARE(changed.last().at(0).toDouble(), shown);
}

void TestControlDouble::sliderSetsValue()
{
    ControlDouble row;
    row.setMinimum(0);
    row.setMaximum(360);
    QSignalSpy changed(&row, &ControlDouble::valueChanged);
    // 4560 / 100 = 45.6: the slider's position is fed back to the value divided by 100.
    row.findChild<QSlider *>(QStringLiteral("mSliderValue"))->setValue(4560);
    QCOMPARE(row.value(), 45.6);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toDouble(), 45.6);
}

void TestControlDouble::stepButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("result");
    // + and - step by 1, ++ and -- by 10.
    QTest::newRow("+") << "mButtonPlus" << 50.0 << 51.0;
    QTest::newRow("++") << "mButtonPlusPlus" << 50.0 << 60.0;
    // 95 + 10 is clamped to the maximum 100, and below 5 − 10 is clamped to the minimum 1.
    QTest::newRow("++ at the top") << "mButtonPlusPlus" << 95.0 << 100.0;
    QTest::newRow("-") << "mButtonMinus" << 50.0 << 49.0;
    QTest::newRow("--") << "mButtonMinus2" << 50.0 << 40.0;
    QTest::newRow("-- at the bottom") << "mButtonMinus2" << 5.0 << 1.0;
}

void TestControlDouble::stepButtons()
{
    QFETCH(QString, button);
    QFETCH(double, start);
    QFETCH(double, result);
    ControlDouble row;
    row.setMinimum(1);
    row.setMaximum(100);
    row.setValue(start);
    row.useFullControls();
    QSignalSpy changed(&row, &ControlDouble::valueChanged);
    row.findChild<QToolButton *>(button)->click();
    QCOMPARE(row.value(), result);
    QCOMPARE(changed.last().at(0).toDouble(), result);
}

void TestControlDouble::setControlEnablesSelector()
{
    ControlDouble row;
    row.setControl(ControlType::Pressure);
    QVERIFY(row.controlEnabled());
    QCOMPARE(row.control(), ControlType::Pressure);
    QCOMPARE(row.findChild<ControlComboBox *>(QStringLiteral("mControlType"))->currentText(),
             QStringLiteral("Pressure"));
    row.setControl(ControlType::Off);
    // Going back to Off does not disable the selector again.
    QVERIFY(row.controlEnabled());
}

void TestControlDouble::selectorAnnouncesControl()
{
    ControlDouble row;
    // Set before the spy exists, so its own announcement is not counted.
    row.setControl(ControlType::Off);
    QSignalSpy changed(&row, &ControlDouble::controlChanged);
    // A change made in the combo box itself is passed on as the row's controlChanged, index 1
    // being Fade.
    row.findChild<ControlComboBox *>(QStringLiteral("mControlType"))->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<ControlType>(), ControlType::Fade);
}

void TestControlDouble::pagesSwitch()
{
    ControlDouble row;
    row.useFullControls();
    QCOMPARE(row.currentWidget()->objectName(), QStringLiteral("mComplexPage"));
    row.useSimpleControls();
    QCOMPARE(row.currentWidget()->objectName(), QStringLiteral("mSimplePage"));
}

QUENWICK_TEST_MAIN(TestControlDouble)
#include "tst_controldouble.moc"
