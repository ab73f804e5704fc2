/*
 * Couples a horizontal slider and a spin box into one numeric row with a menu button. The spin box
 * holds the value and the range. The slider keeps a fixed integer range, 0 to 1000 with the
 * default limits, which is mapped linearly onto the spin box's range in both directions. While
 * each coupling handler writes the other widget, it sets its own flag, so the echo signal returns
 * at once and the value is never rounded through the slider. Range changes and visibility toggles
 * go through setRange and showPart, and loadSettings replays them in a fixed order.
 */
#include "qslidercombo.h"

#include "rangemap.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <limits>

namespace {

// The range dialogs' outer bounds.
const double dialogLimit = std::numeric_limits<int>::max();
// The dialogs show one decimal: the smallest step between minimum and maximum.
const double dialogStep = 0.1;

} // namespace

QSliderCombo::QSliderCombo(QWidget *parent)
    : QWidget(parent)
    , mLayout(new QHBoxLayout(this))
    , mSlider(new QSlider(Qt::Horizontal, this))
    , mSpinBox(new QDoubleSpinBox(this))
    , mMenuButton(new QToolButton(this))
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mSpinBox->setAlignment(Qt::AlignRight);
    mSpinBox->setRange(mHardMinimum, mHardMaximum);
    // The slider gets ten positions per unit of the default hard range, so 0..100 gives 0..1000;
    // later range and hard-limit changes leave it as it is.
    mSlider->setRange(int(mHardMinimum), int(mHardMaximum * 10));
    mLayout->addWidget(mSlider, 1);
    mLayout->addWidget(mSpinBox, 0);
    mLayout->addWidget(mMenuButton);

    auto *menu = new QMenu(mMenuButton);
    mShowSlider = menu->addAction(tr("Show slider"));
    mShowSlider->setCheckable(true);
    mShowSlider->setChecked(true);
    mShowSpinBox = menu->addAction(tr("Show spinBox"));
    mShowSpinBox->setCheckable(true);
    mShowSpinBox->setChecked(true);
    QAction *setMinimumAction = menu->addAction(tr("Set minimum value..."));
    QAction *setMaximumAction = menu->addAction(tr("Set maxminum value..."));
    mMenuButton->setMenu(menu);
    mMenuButton->setPopupMode(QToolButton::InstantPopup);

    connect(mShowSlider, &QAction::triggered, this, &QSliderCombo::sliderVisibility);
    connect(mShowSpinBox, &QAction::triggered, this, &QSliderCombo::spinBoxVisibility);
    connect(setMinimumAction, &QAction::triggered, this, &QSliderCombo::selectMinimum);
    connect(setMaximumAction, &QAction::triggered, this, &QSliderCombo::selectMaximum);
    connect(mSlider, &QSlider::valueChanged, this, &QSliderCombo::sliderValueChanged);
    connect(mSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QSliderCombo::spinboxValueChanged);
}

double QSliderCombo::value() const
{
    return mSpinBox->value();
}

void QSliderCombo::setValue(double x)
{
    {
        // Blocking keeps the spin box's own signal from reaching the handler, so the direct call
        // below emits valueChanged once, with the value the spin box clamped (150 into 0..100
        // gives 100).
        const QSignalBlocker blocker(mSpinBox);
        mSpinBox->setValue(x);
    }
    spinboxValueChanged(mSpinBox->value());
}

double QSliderCombo::minimum() const
{
    return mSpinBox->minimum();
}

double QSliderCombo::maximum() const
{
    return mSpinBox->maximum();
}

void QSliderCombo::setMinimum(double x)
{
    // When x passes the maximum, both ends become x: range 0..100 with setMinimum(150) gives
    // 150..150, a range without width.
    setRange(x, qMax(x, maximum()));
}

void QSliderCombo::setMaximum(double x)
{
    // The minimum is lowered only when x lies below it: range 20..100 with setMaximum(10) gives
    // 10..10.
    setRange(qMin(x, minimum()), x);
}

void QSliderCombo::setRange(double minimum, double maximum)
{
    const double before = value();
    // The spin box clamps its value into the new range and signals if that moved it, which reaches
    // spinboxValueChanged and emits valueChanged.
    mSpinBox->setRange(minimum, maximum);
    keepValueInRange(before);
    updateGeometry();
}

void QSliderCombo::setHardMinimum(double x)
{
    mHardMinimum = x;
    // Only a minimum below the new limit is raised; the maximum follows through setMinimum when it
    // lies below too.
    if (minimum() < x)
        setMinimum(x);
}

void QSliderCombo::setHardMaximum(double x)
{
    mHardMaximum = x;
    if (maximum() > x)
        setMaximum(x);
}

void QSliderCombo::sliderValueChanged(int p)
{
    // A set flag means this call echoes the other handler writing the slider; returning keeps the
    // spin box's exact value from being replaced by the slider's coarser position.
    if (mSliderUpdating || mSpinBoxUpdating)
        return;
    mSliderUpdating = true;
    // With slider 0..1000 and range 0..100, p = 250 gives 25.0.
    const double v = mapBetweenRanges(p, mSlider->minimum(), mSlider->maximum(), minimum(), maximum());
    if (v != mSpinBox->value())
        mSpinBox->setValue(v);
    emit valueChanged();
    mSliderUpdating = false;
}

void QSliderCombo::spinboxValueChanged(double x)
{
    if (mSliderUpdating || mSpinBoxUpdating)
        return;
    mSpinBoxUpdating = true;
    // Example: 33.37 in 0..100 maps to 333.7, which sliderPosition truncates to 333; the spin box
    // keeps 33.37.
    const double q = mapBetweenRanges(x, minimum(), maximum(), mSlider->minimum(), mSlider->maximum());
    const int position = sliderPosition(q, mSlider->minimum(), mSlider->maximum());
    if (position != mSlider->value())
        mSlider->setValue(position);
    emit valueChanged();
    mSpinBoxUpdating = false;
}

void QSliderCombo::followSpinBox()
{
    // Blocked so that sliderValueChanged cannot write the truncated position back into the spin
    // box; no valueChanged is emitted, since the value did not change.
    const QSignalBlocker blocker(mSlider);
    const double q = mapBetweenRanges(value(), minimum(), maximum(), mSlider->minimum(), mSlider->maximum());
    mSlider->setValue(sliderPosition(q, mSlider->minimum(), mSlider->maximum()));
}

void QSliderCombo::keepValueInRange(double before)
{
    // A value the new range moved has already been announced by the spin
    // box; one that stayed may now lie elsewhere on the slider.
    if (value() == before)
        followSpinBox();
}

bool QSliderCombo::sliderVisible() const
{
    // isHidden rather than isVisible, so the answer holds even while the combo itself is off
    // screen.
    return !mSlider->isHidden();
}

bool QSliderCombo::spinBoxVisible() const
{
    return !mSpinBox->isHidden();
}

void QSliderCombo::sliderVisibility(bool b)
{
    showPart(mSlider, b, mSpinBox, mShowSpinBox);
}

void QSliderCombo::spinBoxVisibility(bool b)
{
    showPart(mSpinBox, b, mSlider, mShowSlider);
}

void QSliderCombo::showPart(QWidget *part, bool shown, QWidget *other, QAction *showOther)
{
    // Example: with the slider hidden, unticking the spin box hides it, then shows the slider
    // again and ticks its action; setChecked does not emit triggered, so this does not re-enter.
    part->setVisible(shown);
    if (!shown && other->isHidden()) {
        other->setVisible(true);
        showOther->setChecked(true);
    }
    // The spin box takes the slider's room while the slider is hidden.
    mLayout->setStretchFactor(mSpinBox, sliderVisible() ? 0 : 1);
}

void QSliderCombo::selectMinimum()
{
    bool accepted = false;
    // The dialog's bounds keep the minimum at least one shown decimal below the maximum: with a
    // maximum of 100, the highest minimum it accepts is 99.9.
    const double chosen = QInputDialog::getDouble(this, tr("Enter Minimum Value"), tr("Value"), minimum(), -dialogLimit,
                                                  maximum() - dialogStep, 1, &accepted);
    // The range keeps a width: the coupling divides by it.
    if (accepted && chosen < maximum())
        setMinimum(chosen);
}

void QSliderCombo::selectMaximum()
{
    bool accepted = false;
    const double chosen = QInputDialog::getDouble(this, tr("Enter Maximum Value"), tr("Value"), maximum(),
                                                  minimum() + dialogStep, dialogLimit, 1, &accepted);
    if (accepted && chosen > minimum())
        setMaximum(chosen);
}

void QSliderCombo::loadSettings(QSettings &settings)
{
    // The hard limits come first, so the current range is pulled inside them before the stored
    // range is applied.
    settings.beginGroup(objectName());
    mHardMinimum = settings.value(QStringLiteral("hardmin"), mHardMinimum).toDouble();
    setMinimum(qMax(minimum(), mHardMinimum));
    mHardMaximum = settings.value(QStringLiteral("hardmax"), mHardMaximum).toDouble();
    setMaximum(qMin(maximum(), mHardMaximum));
    const double storedMinimum = settings.value(QStringLiteral("min"), minimum()).toDouble();
    const double storedMaximum = settings.value(QStringLiteral("max"), maximum()).toDouble();
    if (storedMinimum < storedMaximum) {
        setRange(storedMinimum, storedMaximum);
    } else {
        qWarning() << "Ignoring the stored range of" << objectName() << "without width:" << storedMinimum
                   << storedMaximum;
    }
    const bool showSlider = settings.value(QStringLiteral("slider"), true).toBool();
    const bool showSpinBox = settings.value(QStringLiteral("spinbox"), true).toBool();
    settings.endGroup();
    // The actions are ticked here because showPart ticks only the other part's action. If both
    // parts are stored hidden, the spin box is hidden last, so the slider is shown again.
    mShowSlider->setChecked(showSlider);
    mShowSpinBox->setChecked(showSpinBox);
    sliderVisibility(showSlider);
    spinBoxVisibility(showSpinBox);
}

void QSliderCombo::saveSettings(QSettings &settings) const
{
    // Writes the same keys that loadSettings reads, in the subgroup named after objectName().
    settings.beginGroup(objectName());
    settings.setValue(QStringLiteral("hardmin"), mHardMinimum);
    settings.setValue(QStringLiteral("hardmax"), mHardMaximum);
    settings.setValue(QStringLiteral("min"), minimum());
    settings.setValue(QStringLiteral("max"), maximum());
    settings.setValue(QStringLiteral("slider"), sliderVisible());
    settings.setValue(QStringLiteral("spinbox"), spinBoxVisible());
    settings.endGroup();
}
