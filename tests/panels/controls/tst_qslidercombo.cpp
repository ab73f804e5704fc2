/*
 * Checks QSliderCombo: a value shown both on a slider of 0 to 1000 and in a spin box, with a soft
 * range inside hard limits, settings stored under the object's name, menu actions that show or
 * hide each part, and dialogs that set either end of the range. A slider position p stands for
 * minimum + p / 1000 × (maximum − minimum), and a value goes back to int(1000 × (value − minimum)
 * / (maximum − minimum)), truncated. The range dialogs are modal, so answerRangeDialog queues its
 * answer before the call that opens one. init clears the settings before every test, so
 * loadSettings starts from nothing unless a test stores values first.
 */
#include "panels/controls/qslidercombo.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <functional>

namespace {

// Answers the next modal range dialog: sets the value and accepts, or cancels.
void answerRangeDialog(std::function<void(QInputDialog *)> answer)
{
    // A zero-delay timer fires once the modal dialog's own event loop is running, after
    // selectMinimum or selectMaximum has opened it and while that call still blocks.
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}

void accept(QInputDialog *dialog, double value)
{
    dialog->setDoubleValue(value);
    dialog->accept();
}

} // namespace

class TestQSliderCombo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsWithFullRange();
    void sliderMovesSpinBox_data();
    void sliderMovesSpinBox();
    void spinBoxMovesSlider_data();
    void spinBoxMovesSlider();
    void rangeWithoutWidthIsGuarded();
    void setValueFollowsAndAnnounces();
    void narrowingTheRangeKeepsSliderInStep();
    void hardLimitsPullTheRangeIn();
    void firstRunNarrowsToHardLimits();
    void storedRangeIsRestored();
    void rangeWithoutWidthIsNotRestored();
    void visibilityIsRestored();
    void neverBothHidden_data();
    void neverBothHidden();
    void minimumDialog_data();
    void minimumDialog();
    void maximumDialog_data();
    void maximumDialog();
};

void TestQSliderCombo::init()
{
    // Stored ranges and visibility would otherwise carry from one test into the next; Qt Test runs
    // init before each test function.
    QSettings().clear();
}

void TestQSliderCombo::startsWithFullRange()
{
    QSliderCombo combo;
    QCOMPARE(combo.minimum(), 0.0);
    QCOMPARE(combo.maximum(), 100.0);
    QCOMPARE(combo.slider()->minimum(), 0);
    // 1000 slider steps over the default 0 to 100 range.
    QCOMPARE(combo.slider()->maximum(), 1000);
    QCOMPARE(combo.spinBox()->decimals(), 2);
    QVERIFY(combo.sliderVisible());
    QVERIFY(combo.spinBoxVisible());
}

void TestQSliderCombo::sliderMovesSpinBox_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("value");
    QTest::newRow("start") << 0.0 << 100.0 << 0 << 0.0;
    QTest::newRow("middle") << 0.0 << 100.0 << 500 << 50.0;
    QTest::newRow("end") << 0.0 << 100.0 << 1000 << 100.0;
    // Position 250 of 1000 is a quarter of −180 to 180: −180 + 0.25 × 360 = −90.
    QTest::newRow("signed range") << -180.0 << 180.0 << 250 << -90.0;
    QTest::newRow("unit range") << 0.0 << 1.0 << 330 << 0.33;
    // With no width the value stays at 5 whatever the slider shows, and the slider is not pulled
    // back.
    QTest::newRow("no width") << 5.0 << 5.0 << 700 << 5.0;
}

void TestQSliderCombo::sliderMovesSpinBox()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, position);
    QFETCH(double, value);
    QSliderCombo combo;
    combo.setRange(minimum, maximum);
    // Starting at 123 makes every row's position a change, so exactly one valueChanged is
    // expected.
    combo.slider()->setValue(123);
    QSignalSpy changed(&combo, &QSliderCombo::valueChanged);
    combo.slider()->setValue(position);
    QCOMPARE(combo.value(), value);
    QCOMPARE(combo.slider()->value(), position);
    QCOMPARE(changed.count(), 1);
}

void TestQSliderCombo::spinBoxMovesSlider_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    QTest::newRow("middle") << 0.0 << 100.0 << 50.0 << 500;
    // 1000 × 33.37 / 100 = 333.7, truncated to 333.
    QTest::newRow("truncated") << 0.0 << 100.0 << 33.37 << 333;
    // 90 in −180 to 180: 1000 × 270 / 360 = 750.
    QTest::newRow("signed range") << -180.0 << 180.0 << 90.0 << 750;
    // The top of the range maps to exactly 1000 even with a minimum off zero.
    QTest::newRow("narrow range") << 0.001 << 100.0 << 100.0 << 1000;
}

void TestQSliderCombo::spinBoxMovesSlider()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(int, position);
    QSliderCombo combo;
    combo.setRange(minimum, maximum);
    combo.slider()->setValue(123);
    QSignalSpy changed(&combo, &QSliderCombo::valueChanged);
    combo.spinBox()->setValue(value);
    QCOMPARE(combo.slider()->value(), position);
    // The slider following the spin box never moves the value it follows.
    QCOMPARE(combo.value(), value);
    QCOMPARE(changed.count(), 1);
}

void TestQSliderCombo::rangeWithoutWidthIsGuarded()
{
    QSliderCombo combo;
    combo.setRange(5, 5);
    combo.slider()->setValue(300);
    // The slots are called directly on a range of zero width: the spin box's change puts the
    // slider at 0, and the slider cannot move the value off 5.
    combo.spinboxValueChanged(5);
    QCOMPARE(combo.slider()->value(), 0);
    combo.sliderValueChanged(700);
    QCOMPARE(combo.value(), 5.0);
}

void TestQSliderCombo::setValueFollowsAndAnnounces()
{
    QSliderCombo combo;
    combo.setRange(-5, 5);
    QSignalSpy changed(&combo, &QSliderCombo::valueChanged);
    combo.setValue(2.5);
    QCOMPARE(combo.value(), 2.5);
    // 1000 × (2.5 + 5) / 10 = 750.
    QCOMPARE(combo.slider()->value(), 750);
    QCOMPARE(changed.count(), 1);
    // The same value again is still announced; one outside the range is clamped.
    combo.setValue(2.5);
    QCOMPARE(changed.count(), 2);
    combo.setValue(1000);
    QCOMPARE(combo.value(), 5.0);
    // 1000 is clamped to the maximum 5, which is the slider's top.
    QCOMPARE(combo.slider()->value(), 1000);
}

void TestQSliderCombo::narrowingTheRangeKeepsSliderInStep()
{
    QSliderCombo combo;
    combo.setValue(50);
    combo.setMinimum(40);
    QCOMPARE(combo.value(), 50.0);
    // 1000 × (50 − 40) / 60 = 166.7, truncated to 166.
    QCOMPARE(combo.slider()->value(), 166);
    QSignalSpy changed(&combo, &QSliderCombo::valueChanged);
    combo.setMinimum(60);
    // A minimum above the value pulls the value up with it, announced once, and puts the slider at
    // its start.
    QCOMPARE(combo.value(), 60.0);
    QCOMPARE(combo.slider()->value(), 0);
    QCOMPARE(changed.count(), 1);
}

void TestQSliderCombo::hardLimitsPullTheRangeIn()
{
    QSliderCombo combo;
    combo.setRange(-10, 200);
    combo.setHardMinimum(-5);
    combo.setHardMaximum(150);
    // Hard limits inside the range pull the range in to them.
    QCOMPARE(combo.minimum(), -5.0);
    QCOMPARE(combo.maximum(), 150.0);
    combo.setHardMinimum(-50);
    // Widening a hard limit afterwards leaves the narrowed range as it is.
    QCOMPARE(combo.minimum(), -5.0);
    QCOMPARE(combo.hardMinimum(), -50.0);
}

void TestQSliderCombo::firstRunNarrowsToHardLimits()
{
    QSettings settings;
    QSliderCombo combo;
    combo.setObjectName(QStringLiteral("mRotation"));
    combo.setRange(-180, 180);
    // With nothing stored, loading replaces the range set in code with 0 to 100, and those ends
    // are then saved as the hard limits.
    combo.loadSettings(settings);
    QCOMPARE(combo.minimum(), 0.0);
    QCOMPARE(combo.maximum(), 100.0);
    combo.saveSettings(settings);
    // Keys are grouped under the object name: hardmin, hardmax, min, max, slider and spinbox.
    QCOMPARE(settings.value(QStringLiteral("mRotation/hardmin")).toDouble(), 0.0);
    QCOMPARE(settings.value(QStringLiteral("mRotation/hardmax")).toDouble(), 100.0);
    QCOMPARE(settings.value(QStringLiteral("mRotation/min")).toDouble(), 0.0);
    QCOMPARE(settings.value(QStringLiteral("mRotation/max")).toDouble(), 100.0);
    QCOMPARE(settings.value(QStringLiteral("mRotation/slider")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("mRotation/spinbox")).toBool(), true);
}

void TestQSliderCombo::storedRangeIsRestored()
{
    QSettings settings;
    {
        QSliderCombo combo;
        combo.setObjectName(QStringLiteral("mRotation"));
        combo.setRange(-180, 180);
        combo.loadSettings(settings);
        // The dialog widens the minimum to −180; the maximum stays at the 100 that loading set.
        answerRangeDialog([](QInputDialog *dialog) { accept(dialog, -180); });
        combo.selectMinimum();
        QCOMPARE(combo.minimum(), -180.0);
        combo.saveSettings(settings);
    }
    // The first combo is gone by here, so this one starts only from what was saved.
    QSliderCombo restarted;
    restarted.setObjectName(QStringLiteral("mRotation"));
    restarted.setRange(-180, 180);
    restarted.loadSettings(settings);
    QCOMPARE(restarted.minimum(), -180.0);
    // Both stored ends come back, overriding setRange(-180, 180) in code.
    QCOMPARE(restarted.maximum(), 100.0);
    restarted.slider()->setValue(500);
    // Position 500 is halfway along −180 to 100: −180 + 0.5 × 280 = −40.
    QCOMPARE(restarted.value(), -40.0);
}

void TestQSliderCombo::rangeWithoutWidthIsNotRestored()
{
    QSettings settings;
    settings.setValue(QStringLiteral("mScaleX/min"), 7.0);
    settings.setValue(QStringLiteral("mScaleX/max"), 7.0);
    QSliderCombo combo;
    combo.setObjectName(QStringLiteral("mScaleX"));
    combo.setRange(1, 50);
    // The warning must appear and is kept out of the output; a stored range with no width is
    // refused, and the range set in code stays.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stored range of \"mScaleX\""));
    combo.loadSettings(settings);
    QCOMPARE(combo.minimum(), 1.0);
    QCOMPARE(combo.maximum(), 50.0);
}

void TestQSliderCombo::visibilityIsRestored()
{
    QSettings settings;
    // Only the slider's visibility is stored; the spin box keeps its default, shown.
    settings.setValue(QStringLiteral("mOffsetX/slider"), false);
    QSliderCombo combo;
    combo.setObjectName(QStringLiteral("mOffsetX"));
    combo.loadSettings(settings);
    QVERIFY(!combo.sliderVisible());
    QVERIFY(!combo.showSliderAction()->isChecked());
    QVERIFY(combo.spinBoxVisible());
    // The stored state reaches the widget itself and the menu action's tick, not only
    // sliderVisible().
    QVERIFY(combo.slider()->isHidden());
}

void TestQSliderCombo::neverBothHidden_data()
{
    QTest::addColumn<bool>("sliderFirst");
    QTest::newRow("slider hidden, then the spin box") << true;
    QTest::newRow("spin box hidden, then the slider") << false;
}

void TestQSliderCombo::neverBothHidden()
{
    QFETCH(bool, sliderFirst);
    QSliderCombo combo;
    QAction *first = sliderFirst ? combo.showSliderAction() : combo.showSpinBoxAction();
    QAction *second = sliderFirst ? combo.showSpinBoxAction() : combo.showSliderAction();
    // Triggering an action toggles its part: the first hides one part, and the second would hide
    // the other.
    first->trigger();
    second->trigger();
    // The part hidden first comes back, ticked; the other stays hidden.
    QVERIFY(first->isChecked());
    QVERIFY(!second->isChecked());
    QCOMPARE(combo.sliderVisible(), sliderFirst);
    QCOMPARE(combo.spinBoxVisible(), !sliderFirst);
    QCOMPARE(combo.slider()->isHidden(), !sliderFirst);
    QCOMPARE(combo.spinBox()->isHidden(), sliderFirst);
}

void TestQSliderCombo::minimumDialog_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("entered");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("value");
    // The combo starts at 0..100 with the value 30.
    QTest::newRow("lower") << true << -20.0 << -20.0 << 30.0;
    // A minimum above the value pulls the value up to it.
    QTest::newRow("above the value") << true << 45.5 << 45.5 << 45.5;
    // A minimum equal to the maximum is pushed back to 99.9, leaving the range a width.
    QTest::newRow("at the maximum keeps a width") << true << 100.0 << 99.9 << 99.9;
    // Cancelling changes nothing, whatever was typed.
    QTest::newRow("cancelled") << false << -20.0 << 0.0 << 30.0;
}

void TestQSliderCombo::minimumDialog()
{
    QFETCH(bool, accepted);
    QFETCH(double, entered);
    QFETCH(double, minimum);
    QFETCH(double, value);
    QSliderCombo combo;
    combo.setValue(30);
    answerRangeDialog([=](QInputDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enter Minimum Value"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Value"));
        // The dialog takes one decimal.
        QCOMPARE(dialog->doubleDecimals(), 1);
        if (accepted)
            accept(dialog, entered);
        else
            dialog->reject();
    });
    combo.selectMinimum();
    QCOMPARE(combo.minimum(), minimum);
    QCOMPARE(combo.maximum(), 100.0);
    QCOMPARE(combo.value(), value);
    // Every row ends with the range still wider than zero.
    QVERIFY(combo.minimum() < combo.maximum());
}

void TestQSliderCombo::maximumDialog_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("entered");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::newRow("higher") << true << 360.0 << 360.0 << 30.0;
    QTest::newRow("below the value") << true << 12.5 << 12.5 << 12.5;
    // Entering the minimum 0 gives a maximum of 0.1, and the value 30 is pulled down to it.
    QTest::newRow("at the minimum keeps a width") << true << 0.0 << 0.1 << 0.1;
    QTest::newRow("cancelled") << false << 360.0 << 100.0 << 30.0;
}

void TestQSliderCombo::maximumDialog()
{
    QFETCH(bool, accepted);
    QFETCH(double, entered);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QSliderCombo combo;
    combo.setValue(30);
    QSignalSpy changed(&combo, &QSliderCombo::valueChanged);
    answerRangeDialog([=](QInputDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enter Maximum Value"));
        if (accepted)
            accept(dialog, entered);
        else
            dialog->reject();
    });
    combo.selectMaximum();
    QCOMPARE(combo.maximum(), maximum);
    QCOMPARE(combo.value(), value);
    // valueChanged fires exactly when the value left 30, that is, when the maximum was lowered
    // below it, not when it was raised or the dialog cancelled.
    QCOMPARE(changed.isEmpty(), value == 30.0);
    // The minimum is 0, so the position is 1000 × value / maximum: 30 of 360 gives 83.3, truncated
    // to 83.
    const double expectedPosition = 1000 * value / maximum;
    QCOMPARE(combo.slider()->value(), int(expectedPosition));
}

QUENWICK_TEST_MAIN(TestQSliderCombo)
#include "tst_qslidercombo.moc"
