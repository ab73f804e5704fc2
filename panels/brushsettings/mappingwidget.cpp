/*
 * Holds the texture-mapping settings panel: map mode, scale, rotation, offset, shift, cycle period
 * and speed, and wrap per axis. Its values come from QSettings at construction, are written back
 * on destruction, and move through a versioned preset record. Remote control paths registered with
 * App set values by fraction of each control's range. Getters turn the controls into the numbers
 * callers use, and transform composes them into one matrix. Every user change is re-emitted as a
 * signal.
 */
#include "mappingwidget.h"
#include "ui_mappingwidget.h"

#include "app/app.h"
#include "panels/controls/controlnumber.h"
#include "panels/controls/qslidercombo.h"
#include "panels/controls/storedchoice.h"

#include <QDataStream>
#include <QSettings>

#include <cmath>
#include <limits>

namespace {

const quint32 recordId = 0x4D415050; // "MAPP"
// Records are written at this version; the three constants below name the versions that added each
// group of fields.
const quint32 recordVersion = 102;
const quint32 firstVersion = 100;
const quint32 wrapVersion = 101;
const quint32 shiftVersion = 102;
// Stored wrap indices must be below this and map modes below mapModeCount; a record outside either
// range is rejected.
const int wrapModeCount = 3;
const int mapModeCount = 7;

// A numeric control with its settings key, the range the panel gives it and
// the value it takes when the key is missing (NaN: the control's own value
// once its range is set).
struct NumericControl
{
    // A pointer to member, so one table can reach the same control in any Ui_MappingWidget
    // instance.
    QSliderCombo *Ui_MappingWidget::*control;
    const char *key;
    double minimum;
    double maximum;
    double defaultValue;
};

// NaN marks a table entry as having no fixed default, since no real default compares equal to it.
const double ownValue = std::numeric_limits<double>::quiet_NaN();

// In the order of the settings and of the stored ranges.
const NumericControl numericTable[] = {
    {&Ui_MappingWidget::mScaleX, "ScaleX", 0.001, 1000, 100},
    {&Ui_MappingWidget::mScaleY, "ScaleY", 0.001, 1000, 100},
    {&Ui_MappingWidget::mRotation, "Rotation", -180, 180, 0},
    {&Ui_MappingWidget::mOffsetX, "OffsetX", 0, 1, 0},
    {&Ui_MappingWidget::mOffsetY, "OffsetY", 0, 1, 0},
    {&Ui_MappingWidget::mShiftX, "ShiftX", 0, 1, 0},
    {&Ui_MappingWidget::mShiftY, "ShiftY", 0, 1, 0},
    {&Ui_MappingWidget::mCyclePeriod, "CyclePeriod", 1, 10, ownValue},
    {&Ui_MappingWidget::mCycleSpeed, "CycleSpeed", -5, 5, ownValue},
};

// The cycle fields are whole numbers in the record, signed in an unsigned
// field: the integer part, kept within 32 bits so the conversion is defined.
quint32 wholeNumberField(double value)
{
    // For example, 7.9 gives 7 and -3.6 gives -3, stored as the 32-bit two's-complement pattern of
    // -3.
    const double whole = std::trunc(
        qBound(double(std::numeric_limits<qint32>::min()), value, double(std::numeric_limits<qint32>::max())));
    return quint32(qint32(whole));
}

double wholeNumberValue(quint32 field)
{
    // Reverses wholeNumberField by reading the bits back as signed, so -3 comes back as -3.0.
    return double(qint32(field));
}

} // namespace

MappingWidget::MappingWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::MappingWidget)
{
    mUi->setupUi(this);
    // Settings are restored before any signal is connected, so loading them emits no change
    // signals.
    readSettings();

    connect(mUi->mPreview, &QCheckBox::toggled, this, &MappingWidget::previewToggled);
    for (QSliderCombo *control :
         {mUi->mScaleX, mUi->mScaleY, mUi->mRotation, mUi->mOffsetX, mUi->mOffsetY, mUi->mShiftX, mUi->mShiftY})
        connect(control, &QSliderCombo::valueChanged, this, &MappingWidget::emitChanged);
    connect(mUi->mCycleSpeed, &QSliderCombo::valueChanged, this, &MappingWidget::on_mCycleSpeed_valueChanged);
    connect(mUi->mCyclePeriod, &QSliderCombo::valueChanged, this, &MappingWidget::on_mCyclePeriod_valueChanged);
    for (QComboBox *wrap : {mUi->mWrapX, mUi->mWrapY})
        connect(wrap, qOverload<int>(&QComboBox::currentIndexChanged), this, &MappingWidget::emitChanged);
    connect(mUi->mTexMapMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MappingWidget::on_mTexMapMode_currentIndexChanged);
    connect(mUi->mButtonReset, &QPushButton::clicked, this, &MappingWidget::on_mButtonReset_clicked);

    // Each path is delivered by calling the named method with the path and the values, so a
    // renamed ctl method stops receiving input.
    if (App *app = App::instance()) {
        app->registerControlInput(QStringLiteral("/mapping/scalex"), this, "ctlScaleX");
        app->registerControlInput(QStringLiteral("/mapping/scaley"), this, "ctlScaleY");
        app->registerControlInput(QStringLiteral("/mapping/scale"), this, "ctlScale");
        app->registerControlInput(QStringLiteral("/mapping/rotation"), this, "ctlRotation");
        app->registerControlInput(QStringLiteral("/mapping/offsetx"), this, "ctlOffsetX");
        app->registerControlInput(QStringLiteral("/mapping/offsety"), this, "ctlOffsetY");
        app->registerControlInput(QStringLiteral("/mapping/shiftx"), this, "ctlShiftX");
        app->registerControlInput(QStringLiteral("/mapping/shifty"), this, "ctlShiftY");
    }
}

MappingWidget::~MappingWidget()
{
    // Runs while the Ui object still exists, so every control can still be read.
    writeSettings();
}

QList<QSliderCombo *> MappingWidget::numericControls() const
{
    QList<QSliderCombo *> controls;
    for (const NumericControl &entry : numericTable)
        controls << mUi.data()->*entry.control;
    return controls;
}

void MappingWidget::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Mapping"));
    // The fallback is the current index, so a missing key leaves the Ui file's choice.
    restoreIndex(mUi->mTexMapMode, settings.value(QStringLiteral("TexMapMode"), mUi->mTexMapMode->currentIndex()));
    // Each control's stored range comes before its value, which the range
    // would otherwise clamp.
    for (const NumericControl &entry : numericTable) {
        QSliderCombo *control = mUi.data()->*entry.control;
        control->setRange(entry.minimum, entry.maximum);
        control->loadSettings(settings);
        // With a NaN default, the value the control holds after setRange and loadSettings becomes
        // the fallback.
        const double fallback = std::isnan(entry.defaultValue) ? control->value() : entry.defaultValue;
        control->setValue(settings.value(QLatin1String(entry.key), fallback).toDouble());
    }
    restoreIndex(mUi->mWrapX, settings.value(QStringLiteral("WrapX"), mUi->mWrapX->currentIndex()));
    restoreIndex(mUi->mWrapY, settings.value(QStringLiteral("WrapY"), mUi->mWrapY->currentIndex()));
    settings.endGroup();
}

void MappingWidget::writeSettings() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Mapping"));
    settings.setValue(QStringLiteral("TexMapMode"), mUi->mTexMapMode->currentIndex());
    for (const NumericControl &entry : numericTable)
        settings.setValue(QLatin1String(entry.key), (mUi.data()->*entry.control)->value());
    settings.setValue(QStringLiteral("WrapX"), mUi->mWrapX->currentIndex());
    settings.setValue(QStringLiteral("WrapY"), mUi->mWrapY->currentIndex());
    // Each control saves its own settings into the same Mapping group, after the plain values.
    for (QSliderCombo *control : numericControls())
        control->saveSettings(settings);
    settings.endGroup();
}

quint32 MappingWidget::id() const
{
    return recordId;
}

void MappingWidget::presetSave(QDataStream *stream)
{
    *stream << recordId << recordVersion << quint32(mUi->mTexMapMode->currentIndex()) << mUi->mScaleX->value()
            << mUi->mScaleY->value() << mUi->mRotation->value() << mUi->mOffsetX->value() << mUi->mOffsetY->value()
            << wholeNumberField(mUi->mCyclePeriod->value()) << wholeNumberField(mUi->mCycleSpeed->value())
            << quint32(wrapX()) << quint32(wrapY()) << mUi->mShiftX->value() << mUi->mShiftY->value();
}

void MappingWidget::presetLoad(QDataStream *stream)
{
    // Only the version is read here, because the id has been read by the caller; a version below
    // 100 is skipped without marking the stream.
    quint32 version = 0;
    *stream >> version;
    if (stream->status() != QDataStream::Ok || version < firstVersion)
        return;

    // Read into locals; the panel changes only when the whole record is sound.
    quint32 mode = 0, period = 0, speed = 0, wrapXField = 0, wrapYField = 0;
    double scaleXValue = 0, scaleYValue = 0, rotationValue = 0, offsetXValue = 0, offsetYValue = 0;
    double shiftXValue = 0, shiftYValue = 0;
    *stream >> mode >> scaleXValue >> scaleYValue >> rotationValue >> offsetXValue >> offsetYValue >> period >> speed;
    // Records older than these versions leave the missing fields at 0, which are valid wrap
    // indices and shifts.
    if (version >= wrapVersion)
        *stream >> wrapXField >> wrapYField;
    if (version >= shiftVersion)
        *stream >> shiftXValue >> shiftYValue;

    const bool finite = std::isfinite(scaleXValue) && std::isfinite(scaleYValue) && std::isfinite(rotationValue)
        && std::isfinite(offsetXValue) && std::isfinite(offsetYValue) && std::isfinite(shiftXValue)
        && std::isfinite(shiftYValue);
    if (stream->status() != QDataStream::Ok || !finite || mode >= quint32(mapModeCount)
        || wrapXField >= quint32(wrapModeCount) || wrapYField >= quint32(wrapModeCount)) {
        qWarning() << "Mapping preset record is damaged; the mapping is left as it was";
        // Marks the stream so the caller can tell that reading failed, while the panel keeps its
        // values.
        stream->setStatus(QDataStream::ReadCorruptData);
        return;
    }

    // Each setter may already emit through the connected slots; the two emits after them also
    // report a record that changed nothing.
    mUi->mTexMapMode->setCurrentIndex(int(mode));
    mUi->mScaleX->setValue(scaleXValue);
    mUi->mScaleY->setValue(scaleYValue);
    mUi->mRotation->setValue(rotationValue);
    mUi->mOffsetX->setValue(offsetXValue);
    mUi->mOffsetY->setValue(offsetYValue);
    mUi->mCyclePeriod->setValue(wholeNumberValue(period));
    mUi->mCycleSpeed->setValue(wholeNumberValue(speed));
    mUi->mWrapX->setCurrentIndex(int(wrapXField));
    mUi->mWrapY->setCurrentIndex(int(wrapYField));
    mUi->mShiftX->setValue(shiftXValue);
    mUi->mShiftY->setValue(shiftYValue);
    emit mapModeChanged(texMapMode());
    emit mappingUpdated();
}

TexMapMode MappingWidget::texMapMode() const
{
    // The combo's item order is taken to follow the TexMapMode values one for one.
    return TexMapMode(mUi->mTexMapMode->currentIndex());
}

double MappingWidget::cycleSpeed() const
{
    // A range that ends at 0 has no positive maximum to measure against.
    const double maximum = mUi->mCycleSpeed->maximum();
    // For example, a range of -5 to 5 with value 2.5 gives 0.5, so speeds run from -1 to 1 on that
    // range.
    return maximum != 0.0 ? mUi->mCycleSpeed->value() / maximum : 0.0;
}

double MappingWidget::cyclePeriod() const
{
    return mUi->mCyclePeriod->value();
}

int MappingWidget::wrapX() const
{
    return mUi->mWrapX->currentIndex();
}

int MappingWidget::wrapY() const
{
    return mUi->mWrapY->currentIndex();
}

double MappingWidget::offsetX() const
{
    return mUi->mOffsetX->value();
}

double MappingWidget::offsetY() const
{
    return mUi->mOffsetY->value();
}

double MappingWidget::rotation() const
{
    return mUi->mRotation->value();
}

double MappingWidget::shiftX() const
{
    return mUi->mShiftX->value();
}

double MappingWidget::shiftY() const
{
    return mUi->mShiftY->value();
}

double MappingWidget::scaleX() const
{
    // The control shows percent, so 100 means scale 1.0.
    return mUi->mScaleX->value() / 100.0;
}

double MappingWidget::scaleY() const
{
    return mUi->mScaleY->value() / 100.0;
}

QTransform MappingWidget::transform(const QSize &size) const
{
    // (b, a): the texture's extent in a frame where its shorter side is 1.
    double a = 1.0;
    double b = 1.0;
    // An empty size keeps a square frame and avoids dividing by a zero side.
    if (!size.isEmpty()) {
        if (size.height() < size.width())
            b = double(size.width()) / size.height();
        else
            a = double(size.height()) / size.width();
    }
    const double sx = scaleX();
    const double sy = scaleY();
    // QTransform applies the last call to points first: to the aspect frame, shift, centre on
    // origin, scale, rotate, offset, recentre, and back to unit.
    QTransform matrix;
    matrix.scale(1.0 / b, 1.0 / a);
    matrix.translate(b / 2, a / 2);
    matrix.translate(b * offsetX(), a * offsetY());
    matrix.rotate(-rotation());
    matrix.scale(sx, sy);
    // With no other changes, a scale of 2 on a 200 by 100 texture keeps the centre (0.5, 0.5)
    // fixed and maps the corner (1, 1) to (1.5, 1.5).
    matrix.translate(-b / 2, -a / 2);
    // The shift is measured in the scaled frame; a zero scale has none.
    matrix.translate(sx != 0.0 ? shiftX() * b / sx : 0.0, sy != 0.0 ? shiftY() * a / sy : 0.0);
    // For example, a 200 by 100 size gives b = 2 and a = 1, so the point (1, 1) enters this frame
    // as (2, 1).
    matrix.scale(b, a);
    return matrix;
}

void MappingWidget::setMapMode(TexMapMode mode)
{
    mUi->mTexMapMode->setCurrentIndex(int(mode));
}

void MappingWidget::prepareForTool(ToolType type)
{
    const TexMapMode mode = texMapMode();
    // A roller keeps every mode except Vertex, which becomes Length.
    if (type == ToolType::Roller) {
        if (mode == TexMapMode::Vertex)
            setMapMode(TexMapMode::Length);
        return;
    }
    // Any other tool cannot use Time or Input, and only the four line tools keep Length.
    if (mode == TexMapMode::Time || mode == TexMapMode::Input)
        setMapMode(TexMapMode::Vertex);
    const bool lineTool =
        type == ToolType::Lines || type == ToolType::Path || type == ToolType::Loop || type == ToolType::Rays;
    // The mode is read again because the step above may have changed it.
    if (!lineTool && texMapMode() == TexMapMode::Length)
        setMapMode(TexMapMode::Vertex);
}

void MappingWidget::previewToggled(bool on)
{
    emit previewUpdated(on);
}

void MappingWidget::on_mCycleSpeed_valueChanged()
{
    emit cycleSpeedChanged(cycleSpeed());
}

void MappingWidget::on_mCyclePeriod_valueChanged()
{
    emit cyclePeriodChanged(cyclePeriod());
}

void MappingWidget::on_mTexMapMode_currentIndexChanged(int index)
{
    emit mapModeChanged(TexMapMode(index));
}

void MappingWidget::emitChanged()
{
    emit mappingUpdated();
}

void MappingWidget::on_mButtonReset_clicked()
{
    // The controls with a default of their own take it, as with a missing setting.
    for (const NumericControl &entry : numericTable) {
        // The cycle entries are skipped here and given fixed values below.
        if (!std::isnan(entry.defaultValue))
            (mUi.data()->*entry.control)->setValue(entry.defaultValue);
    }
    // Cycle speed 0 is also what cycleSpeed reports as no speed.
    mUi->mCyclePeriod->setValue(1000);
    mUi->mCycleSpeed->setValue(0);
    mUi->mWrapX->setCurrentIndex(0);
    mUi->mWrapY->setCurrentIndex(0);
    emit mappingUpdated();
}

void MappingWidget::setControlFraction(QSliderCombo *control, const QVariantList &values)
{
    double v = 0.0;
    // Input that controlNumber does not accept leaves the control unchanged.
    if (!controlNumber(values, v))
        return;
    // The value is a fraction of the current range; for example, rotation from -180 to 180 with v
    // = 0.25 gives -90.
    control->setValue(control->minimum() + v * (control->maximum() - control->minimum()));
}

void MappingWidget::ctlScale(const QString &, const QVariantList &values)
{
    // One value sets both axes, each by fraction of its own range.
    setControlFraction(mUi->mScaleX, values);
    setControlFraction(mUi->mScaleY, values);
}

void MappingWidget::ctlScaleX(const QString &, const QVariantList &values)
{
    setControlFraction(mUi->mScaleX, values);
}

void MappingWidget::ctlScaleY(const QString &, const QVariantList &values)
{
    setControlFraction(mUi->mScaleY, values);
}

void MappingWidget::ctlShiftX(const QString &, const QVariantList &values)
{
    setControlFraction(mUi->mShiftX, values);
}

void MappingWidget::ctlShiftY(const QString &, const QVariantList &values)
{
    setControlFraction(mUi->mShiftY, values);
}

void MappingWidget::ctlRotation(const QString &, const QVariantList &values)
{
    // A fraction of 0.5 on the panel's -180 to 180 range gives rotation 0.
    setControlFraction(mUi->mRotation, values);
}

void MappingWidget::ctlOffsetX(const QString &, const QVariantList &values)
{
    setControlFraction(mUi->mOffsetX, values);
}

void MappingWidget::ctlOffsetY(const QString &, const QVariantList &values)
{
    // Offsets have the panel range 0 to 1, so there the fraction equals the value.
    setControlFraction(mUi->mOffsetY, values);
}
