/*
 * Keeps three swatches in step: the centre swatch holds the colour, and the light and dark
 * swatches are worked out from it again whenever the colour or the step changes. Picks and store
 * requests from any of the three swatches are passed on unchanged as this widget's own signals, so
 * the owner connects to one widget instead of three.
 */
#include "colourlightdarkwidget.h"
#include "ui_colourlightdarkwidget.h"

namespace {

// The colour with its HSL lightness moved by the step, kept within 0..1;
// the HSV saturation stands in for the HSL one, as in the harmony.
QColor withLightness(const QColor &colour, double step)
{
    // With the default step 0.1, a centre of lightness 0.95 gives 1.0 for the light variant, not
    // 1.05, and 0.85 for the dark one; the variants are opaque whatever the centre's alpha.
    const double lightness = qBound(0.0, colour.lightnessF() + step, 1.0);
    return QColor::fromHslF(colour.hueF(), colour.saturationF(), lightness, 1.0);
}

} // namespace

ColourLightDarkWidget::ColourLightDarkWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::ColourLightDarkWidget)
{
    mUi->setupUi(this);
    for (ColourSwatch *swatch : {mUi->mColourLight, mUi->mColour, mUi->mColourDark}) {
        connect(swatch, &ColourSwatch::colorSelected, this, &ColourLightDarkWidget::swatchColorSelected);
        connect(swatch, &ColourSwatch::colorStore, this, &ColourLightDarkWidget::swatchColorSet);
    }
}

ColourLightDarkWidget::~ColourLightDarkWidget() = default;

QColor ColourLightDarkWidget::colour() const
{
    return mUi->mColour->colour();
}

QColor ColourLightDarkWidget::lightColour() const
{
    return mUi->mColourLight->colour();
}

QColor ColourLightDarkWidget::darkColour() const
{
    return mUi->mColourDark->colour();
}

void ColourLightDarkWidget::setColour(const QColor &colour)
{
    mUi->mColour->setColour(colour);
    updateVariants();
}

void ColourLightDarkWidget::setLightness(double step)
{
    mLightness = step;
    updateVariants();
}

void ColourLightDarkWidget::updateVariants()
{
    const QColor centre = colour();
    // An invalid centre colour leaves both variants as they were.
    if (!centre.isValid())
        return;
    mUi->mColourLight->setColour(withLightness(centre, mLightness));
    mUi->mColourDark->setColour(withLightness(centre, -mLightness));
}

void ColourLightDarkWidget::swatchColorSelected(const QColor &colour)
{
    emit colorSelected(colour);
}

void ColourLightDarkWidget::swatchColorSet(ColourSwatch *swatch)
{
    emit colorStore(swatch);
}
