/*
 * A colour harmony panel: the current colour with its opacity, a base colour, its complement,
 * analogous and split-complementary neighbours, and six memory swatches. Most picks run through
 * colorPicked, which sets the current swatch, rederives every harmony from the new base through
 * setBase and updateNeighbours, and emits colorSelected. The hue slider sets the neighbours' angle
 * and the second slider sets the harmonies' lightness step. Control inputs emit colours at once
 * without changing the panel, and the state persists in the group "ColourHarmony".
 */
#include "colourcalculator.h"
#include "ui_colourcalculator.h"

#include "app/app.h"
#include "panels/controls/controlnumber.h"

#include <QColorDialog>
#include <QSettings>

#include <cmath>

namespace {

// Indexed like memorySwatches(): the swatch at i reads and writes key i and falls back to default
// i.
const char *const swatchKeys[] = {"Swatch01", "Swatch02", "Swatch03", "Swatch04", "Swatch05", "Swatch06"};
const Qt::GlobalColor swatchDefaults[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::white};

// An opaque colour of that HSV hue and saturation and HSL lightness.
QColor harmonyColour(int hue, int saturation, int lightness)
{
    return QColor::fromHsl(hue, saturation, lightness, 255);
}

// A stored colour; one that does not read as a colour keeps the default.
QColor readColour(QSettings &settings, const char *key, const QColor &defaultColour)
{
    const QColor colour = readColourSetting(settings, QLatin1String(key), defaultColour);
    return colour.isValid() ? colour : defaultColour;
}

bool isInteger(const QVariant &value)
{
    // Only integer variant types count; a number sent as text matches neither this nor isReal.
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &value)
{
    return int(value.type()) == QMetaType::Double || int(value.type()) == QMetaType::Float;
}

} // namespace

ColourCalculator::ColourCalculator(QWidget *parent)
    : QFrame(parent)
    , mUi(new Ui::ColourCalculator)
{
    mUi->setupUi(this);
    // Connected before readSettings, so restoring the two sliders there also rederives the
    // neighbours and the lightness.
    connect(mUi->mHueVal, &QSlider::valueChanged, this, &ColourCalculator::on_mHueVal_valueChanged);
    connect(mUi->mSatVal, &QSlider::valueChanged, this, &ColourCalculator::on_mSatVal_valueChanged);
    connect(mUi->mColour, &ColourAlphaSwatch::colorSelected, this, &ColourCalculator::colorPicked);
    connect(mUi->mColour, &ColourAlphaSwatch::colorUpdated, this, &ColourCalculator::colourUpdate);
    for (ColourLightDarkWidget *harmony : harmonies()) {
        connect(harmony, &ColourLightDarkWidget::colorSelected, this, &ColourCalculator::swatchColorSelected);
        connect(harmony, &ColourLightDarkWidget::colorStore, this, &ColourCalculator::swatchColourBase);
    }
    for (ColourSwatch *swatch : memorySwatches()) {
        connect(swatch, &ColourSwatch::colorSelected, this, &ColourCalculator::colorPicked);
        connect(swatch, &ColourSwatch::colorStore, this, &ColourCalculator::swatchColorStore);
        connect(swatch, &ColourSwatch::doubleClick, this, &ColourCalculator::swatchDoubleClick);
    }
    readSettings();
    // Skipped when there is no App instance, leaving the control paths unregistered.
    if (App *app = App::instance()) {
        app->registerControlInput(QStringLiteral("/colour/brightness"), this, "ctlBrightness");
        app->registerControlInput(QStringLiteral("/colour"), this, "ctlColour");
    }
}

ColourCalculator::~ColourCalculator()
{
    writeSettings();
}

QList<ColourLightDarkWidget *> ColourCalculator::harmonies() const
{
    return {mUi->mBase, mUi->mComplement, mUi->mAnalogousLeft, mUi->mAnalogousRight, mUi->mSplitLeft, mUi->mSplitRight};
}

QList<ColourSwatch *> ColourCalculator::memorySwatches() const
{
    return {mUi->mSwatch01, mUi->mSwatch02, mUi->mSwatch03, mUi->mSwatch04, mUi->mSwatch05, mUi->mSwatch06};
}

void ColourCalculator::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ColourHarmony"));
    // The base goes through colorPicked so the harmonies are derived from it; the stored current
    // colour is then shown on top.
    colorPicked(readColour(settings, "Base", Qt::yellow));
    mUi->mColour->setColour(readColour(settings, "Colour", Qt::yellow));
    const QList<ColourSwatch *> swatches = memorySwatches();
    for (int i = 0; i < swatches.size(); ++i)
        swatches.at(i)->setColour(readColour(settings, swatchKeys[i], swatchDefaults[i]));
    mUi->mHueVal->setValue(settings.value(QStringLiteral("HueVal"), mUi->mHueVal->value()).toInt());
    mUi->mSatVal->setValue(settings.value(QStringLiteral("LumVal"), mUi->mSatVal->value()).toInt());
    settings.endGroup();
}

void ColourCalculator::writeSettings() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ColourHarmony"));
    writeColourSetting(settings, QStringLiteral("Base"), mUi->mBase->colour());
    writeColourSetting(settings, QStringLiteral("Colour"), mUi->mColour->colour());
    const QList<ColourSwatch *> swatches = memorySwatches();
    for (int i = 0; i < swatches.size(); ++i)
        writeColourSetting(settings, QLatin1String(swatchKeys[i]), swatches.at(i)->colour());
    settings.setValue(QStringLiteral("HueVal"), mUi->mHueVal->value());
    settings.setValue(QStringLiteral("LumVal"), mUi->mSatVal->value());
    settings.endGroup();
}

QColor ColourCalculator::colour() const
{
    return mUi->mColour->colour();
}

void ColourCalculator::updateNeighbours(int hue, int saturation, int lightness)
{
    // Example with hue 30 and angle 40: analogous 70 and 350, split 170 and 250; adding 360 first
    // keeps the remainder from going negative.
    const int angle = mUi->mHueVal->value();
    mUi->mAnalogousLeft->setColour(harmonyColour((hue + angle + 360) % 360, saturation, lightness));
    mUi->mAnalogousRight->setColour(harmonyColour((hue - angle + 360) % 360, saturation, lightness));
    mUi->mSplitLeft->setColour(harmonyColour((hue - angle + 180) % 360, saturation, lightness));
    mUi->mSplitRight->setColour(harmonyColour((hue + angle + 180) % 360, saturation, lightness));
}

QColor ColourCalculator::base() const
{
    return mUi->mBase->colour();
}

void ColourCalculator::setBase(const QColor &colour)
{
    const int hue = colour.hue();
    const int saturation = colour.saturation();
    const int lightness = colour.lightness();
    mUi->mBase->setColour(colour);
    // The complement is the hue turned half a circle, e.g. 300 gives 120.
    mUi->mComplement->setColour(harmonyColour((hue + 180) % 360, saturation, lightness));
    updateNeighbours(hue, saturation, lightness);
}

void ColourCalculator::colorPicked(const QColor &colour)
{
    // A colour equal to the current one returns early, so a repeated pick emits nothing and leaves
    // the base as it is.
    if (colour == mUi->mColour->colour())
        return;
    mUi->mColour->setColour(colour);
    setBase(colour);
    emit colorSelected(colour);
}

void ColourCalculator::showChoice(const QColor &colour, const QColor &base)
{
    // Sets the swatch without emitting; the harmonies are rederived only for a valid base that
    // differs from the one shown.
    mUi->mColour->showColour(colour);
    if (base.isValid() && base != mUi->mBase->colour())
        setBase(base);
}

void ColourCalculator::setColour(const QColor &colour)
{
    // Keeps the swatch's own opacity and touches neither the base nor the signals.
    mUi->mColour->setColour(colour);
}

void ColourCalculator::swatchColorSelected(const QColor &colour)
{
    emit colorSelected(colour);
}

void ColourCalculator::swatchColourBase(ColourSwatch *swatch)
{
    colorPicked(swatch->colour());
}

void ColourCalculator::swatchColorStore(ColourSwatch *swatch)
{
    swatch->setColour(mUi->mColour->colour());
}

void ColourCalculator::swatchDoubleClick()
{
    // sender() is null on a direct call, and the cast fails for any other sender; both return
    // here.
    auto *swatch = qobject_cast<ColourSwatch *>(sender());
    if (!swatch)
        return;
    const QColor chosen = QColorDialog::getColor(swatch->colour(), this);
    // QColorDialog::getColor gives an invalid colour when cancelled.
    if (!chosen.isValid())
        return;
    swatch->setColour(chosen);
    colorPicked(chosen);
}

void ColourCalculator::colourUpdate(const QColor &colour)
{
    // Forwards the alpha swatch's drags and releases, opacity included, without changing the base.
    emit colorSelected(colour);
}

void ColourCalculator::on_mHueVal_valueChanged(int)
{
    const QColor base = mUi->mBase->colour();
    // Only the four neighbours depend on the angle; the base and the complement stay.
    updateNeighbours(base.hue(), base.saturation(), base.lightness());
}

void ColourCalculator::on_mSatVal_valueChanged(int value)
{
    // The step runs from 0 to 0.5 over the slider range; e.g. maximum 100 and value 50 give 0.25.
    const double step = value / (2.0 * mUi->mSatVal->maximum());
    for (ColourLightDarkWidget *harmony : harmonies())
        harmony->setLightness(step);
}

void ColourCalculator::ctlBrightness(const QString &, const QVariantList &values)
{
    double brightness = 0.0;
    if (!controlNumber(values, brightness))
        return;
    const QColor base = mUi->mBase->colour();
    // Clamped to 0..1 and truncated, e.g. 0.5 gives 127; the emitted colour keeps the base's hue
    // and saturation but is not shown in the panel.
    const int lightness = int(qBound(0.0, brightness, 1.0) * 255);
    emit colorSelected(QColor::fromHsl(base.hue(), base.saturation(), lightness, 255));
}

void ColourCalculator::ctlColour(const QString &, const QVariantList &values)
{
    if (values.size() != 3)
        return;
    // The first value's type decides the scale for all three: integers mean 0 to 255, reals 0 to
    // 1, and anything else is ignored.
    if (isInteger(values.first())) {
        int channels[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const qlonglong channel = values.at(i).toLongLong(&ok);
            // Any channel that fails to convert drops the whole message.
            if (!ok)
                return;
            // For example, 300 becomes 255 and -5 becomes 0.
            channels[i] = int(qBound(0LL, channel, 255LL));
        }
        emit colorSelected(QColor(channels[0], channels[1], channels[2], 255));
    } else if (isReal(values.first())) {
        double channels[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const double channel = values.at(i).toDouble(&ok);
            if (!ok || !std::isfinite(channel))
                return;
            // For example, 1.5 becomes 1.0.
            channels[i] = qBound(0.0, channel, 1.0);
        }
        emit colorSelected(QColor::fromRgbF(channels[0], channels[1], channels[2], 1.0));
    }
}
