/*
 * Checks ControlDoubleInput, which keeps a caller-owned QSlider and QDoubleSpinBox in step: the
 * slider's position is the spin box's value mapped linearly from the spin box's range onto the
 * slider's range, and moving either one moves the other. Construction already brings the slider
 * into step with the spin box.
 */
#include "panels/controls/controldoubleinput.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSlider>

class TestControlDoubleInput : public QObject
{
    Q_OBJECT

private slots:
    void startsInStep();
    void coupling_data();
    void coupling();
};

void TestControlDoubleInput::startsInStep()
{
    QSlider slider;
    slider.setRange(0, 100);
    QDoubleSpinBox spinBox;
    spinBox.setRange(-1, 1);
    spinBox.setValue(0.5);
    ControlDoubleInput input(&slider, &spinBox);
    // (0.5 − (−1)) / (1 − (−1)) = 0.75 of the slider's 0 to 100 gives 75.
    QCOMPARE(slider.value(), 75);
    QCOMPARE(input.value(), 0.5);
}

void TestControlDoubleInput::coupling_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("moveSlider");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    // The slider runs 0 to 200.
    QTest::newRow("slider") << 0.0 << 10.0 << true << 50.0 << 2.5 << 50;
    QTest::newRow("slider, signed range") << -10.0 << 10.0 << true << 150.0 << 5.0 << 150;
    // 7.5 of 0 to 10 puts the slider at 0.75 × 200 = 150.
    QTest::newRow("spin box") << 0.0 << 10.0 << false << 7.5 << 7.5 << 150;
    QTest::newRow("spin box, truncated") << 0.0 << 3.0 << false << 1.5 << 1.5 << 100;
    // A range with no width keeps the value at 4 and leaves the slider where it was moved.
    QTest::newRow("slider, no width") << 4.0 << 4.0 << true << 120.0 << 4.0 << 120;
    // The range 4 to 4 already holds 4, so setValue(4) emits nothing; position 0 is what
    // construction set for a range with no width.
    QTest::newRow("spin box, no width") << 4.0 << 4.0 << false << 4.0 << 4.0 << 0;
}

void TestControlDoubleInput::coupling()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(bool, moveSlider);
    QFETCH(double, input);
    QFETCH(double, value);
    QFETCH(int, position);
    QSlider slider;
    slider.setRange(0, 200);
    // Position 10 differs from every expected position, so a row passes only if the slider was
    // actually moved.
    slider.setValue(10);
    QDoubleSpinBox spinBox;
    spinBox.setRange(minimum, maximum);
    ControlDoubleInput coupling(&slider, &spinBox);
    if (moveSlider)
        slider.setValue(int(input));
    else
        spinBox.setValue(input);
    QCOMPARE(spinBox.value(), value);
    QCOMPARE(slider.value(), position);
}

QUENWICK_TEST_MAIN(TestControlDoubleInput)
#include "tst_controldoubleinput.moc"
