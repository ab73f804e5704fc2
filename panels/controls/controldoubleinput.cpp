/*
 * Binds a given slider and spin box so that each follows the other through a linear map between
 * their ranges, with the spin box holding the value. The constructor moves the slider to match the
 * spin box's starting value.
 */
#include "controldoubleinput.h"

#include "rangemap.h"

#include <QDoubleSpinBox>
#include <QSlider>

ControlDoubleInput::ControlDoubleInput(QSlider *slider, QDoubleSpinBox *spinBox, QObject *parent)
    : QObject(parent)
    , mSlider(slider)
    , mSpinBox(spinBox)
{
    connect(mSlider, &QSlider::valueChanged, this, &ControlDoubleInput::sliderValueUpdated);
    connect(mSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ControlDoubleInput::spinValueUpdated);
    spinValueUpdated(mSpinBox->value());
}

double ControlDoubleInput::value() const
{
    return mSpinBox->value();
}

void ControlDoubleInput::sliderValueUpdated(int p)
{
    const double v =
        mapBetweenRanges(p, mSlider->minimum(), mSlider->maximum(), mSpinBox->minimum(), mSpinBox->maximum());
    // A position that maps to the current value ends the echo between the two handlers, and
    // nothing is emitted for it.
    if (v != mSpinBox->value()) {
        mSpinBox->setValue(v);
        emit valueChanged(v);
    }
}

void ControlDoubleInput::spinValueUpdated(double x)
{
    const double q =
        mapBetweenRanges(x, mSpinBox->minimum(), mSpinBox->maximum(), mSlider->minimum(), mSlider->maximum());
    const int position = sliderPosition(q, mSlider->minimum(), mSlider->maximum());
    if (position != mSlider->value()) {
        mSlider->setValue(position);
        // Emitted only when the slider position changes, so a spin box change too small to move
        // the slider is not announced here.
        emit valueChanged(x);
    }
}
