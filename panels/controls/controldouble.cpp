/*
 * Keeps a slider and a spin box in step, the spin box holding the value and the slider a hundred
 * times it as an int. Each side's change handler sets the other side, and the slider handler acts
 * only when the value differs, which ends the echo. Step buttons only change the spin box, and the
 * rest follows from its signal. Page 0 is the simple page and page 1 the full one.
 */
#include "controldouble.h"
#include "ui_controldouble.h"

#include "rangemap.h"

#include <cmath>
#include <limits>

ControlDouble::ControlDouble(QWidget *parent)
    : QStackedWidget(parent)
    , mUi(new Ui::ControlDouble)
{
    mUi->setupUi(this);
    setCurrentIndex(0);
    connect(mUi->mSliderValue, &QSlider::valueChanged, this, &ControlDouble::on_mSliderValue_valueChanged);
    connect(mUi->mSpinBoxValue, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ControlDouble::on_mSpinBoxValue_valueChanged);
    connect(mUi->mButtonPlus, &QToolButton::clicked, this, &ControlDouble::on_mButtonPlus_clicked);
    connect(mUi->mButtonPlusPlus, &QToolButton::clicked, this, &ControlDouble::on_mButtonPlusPlus_clicked);
    connect(mUi->mButtonMinus, &QToolButton::clicked, this, &ControlDouble::on_mButtonMinus_clicked);
    connect(mUi->mButtonMinus2, &QToolButton::clicked, this, &ControlDouble::on_mButtonMinus2_clicked);
    connect(mUi->mControlType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ControlDouble::on_mControlType_currentIndexChanged);
}

ControlDouble::~ControlDouble() = default;

double ControlDouble::value() const
{
    return mUi->mSpinBoxValue->value();
}

ControlType ControlDouble::control() const
{
    // The selector's index is read as a ControlType, so this depends on ControlComboBox's item
    // order.
    return ControlType(mUi->mControlType->currentIndex());
}

bool ControlDouble::controlEnabled() const
{
    return mUi->mControlType->isEnabled();
}

void ControlDouble::useSimpleControls()
{
    setCurrentIndex(0);
}

void ControlDouble::useFullControls()
{
    setCurrentIndex(1);
}

int ControlDouble::sliderPositionOf(double x) const
{
    // Hundredths, truncated, without the noise of binary fractions: 2.3 * 100
    // is 229.99999999999997 in doubles, and its slider position is 230.
    const double hundredths = std::round(x * 100 * 1e6) / 1e6;
    return sliderPosition(hundredths, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void ControlDouble::setMinimum(double x)
{
    mUi->mSpinBoxValue->setMinimum(x);
    mUi->mSliderValue->setMinimum(sliderPositionOf(x));
}

void ControlDouble::setMaximum(double x)
{
    mUi->mSpinBoxValue->setMaximum(x);
    mUi->mSliderValue->setMaximum(sliderPositionOf(x));
}

void ControlDouble::setValue(double x)
{
    mUi->mSpinBoxValue->setValue(x);
    // The slider follows the spin box's value after the spin box has clamped and rounded x, not x
    // itself; the spin box's handler also emits valueChanged if the value changed.
    mUi->mSliderValue->setValue(sliderPositionOf(mUi->mSpinBoxValue->value()));
}

void ControlDouble::setControl(ControlType t)
{
    mUi->mControlType->setEnabled(true);
    mUi->mControlType->setControl(t);
}

void ControlDouble::on_mSliderValue_valueChanged(int p)
{
    // Example: position 237 gives 2.37, which the one-decimal spin box rounds to 2.4; its handler
    // then moves the slider to 240, and this handler, called again with 240, finds the values
    // equal and stops.
    const double v = p / 100.0;
    if (v != mUi->mSpinBoxValue->value()) {
        mUi->mSpinBoxValue->setValue(v);
        emit valueChanged(v);
    }
}

void ControlDouble::on_mSpinBoxValue_valueChanged(double x)
{
    mUi->mSliderValue->setValue(sliderPositionOf(x));
    emit valueChanged(x);
}

void ControlDouble::step(double amount)
{
    // The spin box clamps the sum to its range, and its handler then moves the slider and emits
    // valueChanged.
    mUi->mSpinBoxValue->setValue(mUi->mSpinBoxValue->value() + amount);
}

void ControlDouble::on_mButtonPlus_clicked()
{
    step(1);
}

void ControlDouble::on_mButtonPlusPlus_clicked()
{
    step(10);
}

void ControlDouble::on_mButtonMinus_clicked()
{
    step(-1);
}

void ControlDouble::on_mButtonMinus2_clicked()
{
    step(-10);
}

void ControlDouble::on_mControlType_currentIndexChanged(int i)
{
    emit controlChanged(ControlType(i));
}
