/*
 * Edits one StrokeSettings record through a table of rows, each tying a ControlDouble of the form
 * to a value getter and setter, a settings key and, for every row but Smoothing, a control-type
 * getter, setter and key. The constructor fills the record from the settings, gives the rows their
 * ranges and shows the record, and only then connects the rows, so the first showing does not run
 * the edit slots. Each edit slot writes through the non-const handle, which copies the record
 * first while a stroke still shares it. Presets and reset swap in a whole new record and show it
 * again.
 */
#include "strokewidget.h"
#include "ui_strokewidget.h"

#include "panels/controls/storedchoice.h"

#include <QDataStream>
#include <QDebug>
#include <QSettings>

#include <cmath>

namespace {

// presetSave writes this ahead of the version, while presetLoad starts reading at the version.
const quint32 recordId = 0x53544B45; // "STKE"
// presetLoad ignores a record carrying any other version and keeps the current settings.
const quint32 recordVersion = 100;
// Bound for the stored interpolation and rotation types and for a loaded interpolation.
const int choiceCount = 4;
const int controlTypeCount = 3;

// A numeric row with its range, the record fields it shows and their
// settings keys.
struct Row
{
    ControlDouble *Ui_StrokeWidget::*row;
    double minimum;
    double maximum;
    const char *key;
    double (StrokeSettings::*value)() const;
    void (StrokeSettings::*setValue)(double);
    // How the value follows the input; null key for the record fields without one.
    const char *controlKey;
    ControlType (StrokeSettings::*control)() const;
    void (StrokeSettings::*setControl)(ControlType);
    // Whether the row has a selector for it.
    bool controlShown;
};

// Rows are read, written and shown in this order. Spacing has a control key but no selector, so
// its control type is read from and written to the settings while showRecord never puts it on the
// row.
const Row rowTable[] = {
    {&Ui_StrokeWidget::mSmoothing, 1, 100, "Smoothing", &StrokeSettings::smoothing, &StrokeSettings::setSmoothing,
     nullptr, nullptr, nullptr, false},
    {&Ui_StrokeWidget::mSpacing, 0, 50, "Spacing", &StrokeSettings::spacing, &StrokeSettings::setSpacing,
     "SpacingControl", &StrokeSettings::spacingControl, &StrokeSettings::setSpacingControl, false},
    {&Ui_StrokeWidget::mDiameter, 1, 100, "Size", &StrokeSettings::size, &StrokeSettings::setSize, "SizeControl",
     &StrokeSettings::sizeControl, &StrokeSettings::setSizeControl, true},
    {&Ui_StrokeWidget::mDiameterRandom, 0, 100, "SizeRandom", &StrokeSettings::sizeRandom,
     &StrokeSettings::setSizeRandom, "SizeRandomControl", &StrokeSettings::sizeRandomControl,
     &StrokeSettings::setSizeRandomControl, true},
    {&Ui_StrokeWidget::mRotation, 0, 360, "Rotation", &StrokeSettings::rotation, &StrokeSettings::setRotation,
     "RotationControl", &StrokeSettings::rotationControl, &StrokeSettings::setRotationControl, true},
    {&Ui_StrokeWidget::mRotationRandom, 0, 360, "RotationRandom", &StrokeSettings::rotationRandom,
     &StrokeSettings::setRotationRandom, "RotationRandomControl", &StrokeSettings::rotationRandomControl,
     &StrokeSettings::setRotationRandomControl, true},
    {&Ui_StrokeWidget::mRandomX, 0, 50, "PositionRandomX", &StrokeSettings::positionRandomX,
     &StrokeSettings::setPositionRandomX, "PositionRandomXControl", &StrokeSettings::positionRandomXControl,
     &StrokeSettings::setPositionRandomXControl, true},
    {&Ui_StrokeWidget::mRandomY, 0, 50, "PositionRandomY", &StrokeSettings::positionRandomY,
     &StrokeSettings::setPositionRandomY, "PositionRandomYControl", &StrokeSettings::positionRandomYControl,
     &StrokeSettings::setPositionRandomYControl, true},
};

// A stored number; one that is not finite keeps the current value.
double readNumber(const QSettings &settings, const char *key, double current)
{
    // A missing key returns the current value; the finite check drops a stored infinity or NaN.
    const double value = settings.value(QLatin1String(key), current).toDouble();
    return std::isfinite(value) ? value : current;
}

// A stored choice; one outside the choices keeps the current value.
template<typename Enum>
Enum readChoice(const QSettings &settings, const char *key, Enum current, int count)
{
    // Example with count 4: a stored 2 is taken, while a stored 4 or -1 keeps the current value.
    const int value = settings.value(QLatin1String(key), int(current)).toInt();
    return value >= 0 && value < count ? Enum(value) : current;
}

ControlType readControl(const QSettings &settings, const char *key, ControlType current)
{
    return readChoice(settings, key, current, controlTypeCount);
}

} // namespace

StrokeWidget::StrokeWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::StrokeWidget)
    , mSettings(new StrokeSettings)
{
    // setupUi must run first, since every later step reaches the form through mUi.
    mUi->setupUi(this);
    // Connected before readSettings, so restoring a stored mode there already shows or hides the
    // rows.
    connect(mUi->mControlType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &StrokeWidget::on_mControlType_currentIndexChanged);
    readSettings();
    // Each row takes its range from the table, e.g. Size 1 to 100 and Rotation 0 to 360.
    for (const Row &entry : rowTable) {
        ControlDouble *row = mUi.data()->*entry.row;
        row->setMinimum(entry.minimum);
        row->setMaximum(entry.maximum);
    }
    // Shown while the rows are still unconnected, so these setValue calls do not run the edit
    // slots.
    showRecord();
    connectRows();
    // Run by hand as well: when restoring leaves the index unchanged, the combo box raises no
    // signal and the mode would not be applied.
    on_mControlType_currentIndexChanged(mUi->mControlType->currentIndex());
}

StrokeWidget::~StrokeWidget()
{
    writeSettings();
}

void StrokeWidget::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Stroke"));
    restoreIndex(mUi->mControlType, settings.value(QStringLiteral("ControlType"), 0));
    // The non-const handle would copy a shared record, but nothing else holds it yet during
    // construction.
    StrokeSettings &record = *mSettings;
    record.setInterpolation(readChoice(settings, "Interpolation", record.interpolation(), choiceCount));
    record.setRotationType(readChoice(settings, "RotationType", record.rotationType(), choiceCount));
    // Each value, and its control type where the row has a key, falls back to the record's own
    // current value, so missing keys leave the StrokeSettings defaults.
    for (const Row &entry : rowTable) {
        (record.*entry.setValue)(readNumber(settings, entry.key, (record.*entry.value)()));
        if (entry.controlKey)
            (record.*entry.setControl)(readControl(settings, entry.controlKey, (record.*entry.control)()));
    }
    settings.endGroup();
}

void StrokeWidget::writeSettings() const
{
    // Const access reads the record without copying it away from a stroke that still shares it.
    const StrokeSettings &record = *mSettings;
    QSettings settings;
    settings.beginGroup(QStringLiteral("Stroke"));
    settings.setValue(QStringLiteral("Interpolation"), int(record.interpolation()));
    settings.setValue(QStringLiteral("RotationType"), int(record.rotationType()));
    for (const Row &entry : rowTable) {
        settings.setValue(QLatin1String(entry.key), (record.*entry.value)());
        if (entry.controlKey)
            settings.setValue(QLatin1String(entry.controlKey), int((record.*entry.control)()));
    }
    settings.setValue(QStringLiteral("ControlType"), mUi->mControlType->currentIndex());
    settings.endGroup();
}

void StrokeWidget::connectRows()
{
    connect(mUi->mInterpolation, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &StrokeWidget::on_mInterpolation_currentIndexChanged);
    connect(mUi->mRotationType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &StrokeWidget::on_mRotationType_currentIndexChanged);
    connect(mUi->mButtonReset, &QPushButton::clicked, this, &StrokeWidget::on_mButtonReset_clicked);
    // Smoothing connects only valueChanged, since its row has no control type in the record.
    connect(mUi->mSmoothing, &ControlDouble::valueChanged, this, &StrokeWidget::smoothingChanged);
    connect(mUi->mSpacing, &ControlDouble::valueChanged, this, &StrokeWidget::spacingChanged);
    connect(mUi->mSpacing, &ControlDouble::controlChanged, this, &StrokeWidget::spacingControlChanged);
    connect(mUi->mDiameter, &ControlDouble::valueChanged, this, &StrokeWidget::diameterChanged);
    connect(mUi->mDiameter, &ControlDouble::controlChanged, this, &StrokeWidget::diameterControlChanged);
    connect(mUi->mDiameterRandom, &ControlDouble::valueChanged, this, &StrokeWidget::diameterRandomChanged);
    connect(mUi->mDiameterRandom, &ControlDouble::controlChanged, this, &StrokeWidget::diameterRandomControlChanged);
    connect(mUi->mRotation, &ControlDouble::valueChanged, this, &StrokeWidget::rotationChanged);
    connect(mUi->mRotation, &ControlDouble::controlChanged, this, &StrokeWidget::rotationControlChanged);
    connect(mUi->mRotationRandom, &ControlDouble::valueChanged, this, &StrokeWidget::rotationRandomChanged);
    connect(mUi->mRotationRandom, &ControlDouble::controlChanged, this, &StrokeWidget::rotationRandomControlChanged);
    connect(mUi->mRandomX, &ControlDouble::valueChanged, this, &StrokeWidget::positionXRandomChanged);
    connect(mUi->mRandomX, &ControlDouble::controlChanged, this, &StrokeWidget::positionXRandomControlChanged);
    connect(mUi->mRandomY, &ControlDouble::valueChanged, this, &StrokeWidget::positionYRandomChanged);
    connect(mUi->mRandomY, &ControlDouble::controlChanged, this, &StrokeWidget::positionYRandomControlChanged);
}

void StrokeWidget::showRecord()
{
    // Read from a shared handle: rows that write back detach the panel's own.
    const QSharedDataPointer<StrokeSettings> shown = mSettings;
    // Setting these indexes runs the choice slots, which write the same values back into the
    // panel's record.
    mUi->mInterpolation->setCurrentIndex(int(shown->interpolation()));
    mUi->mRotationType->setCurrentIndex(int(shown->rotationType()));
    for (const Row &entry : rowTable) {
        ControlDouble *row = mUi.data()->*entry.row;
        row->setValue((shown.constData()->*entry.value)());
        // Spacing is left out here, so this method never changes its row's control.
        if (entry.controlShown)
            row->setControl((shown.constData()->*entry.control)());
    }
}

quint32 StrokeWidget::id() const
{
    return recordId;
}

// Writes the id, the version and then the record through the StrokeSettings stream operator.
void StrokeWidget::presetSave(QDataStream *stream)
{
    *stream << recordId << recordVersion << *mSettings.constData();
}

void StrokeWidget::presetLoad(QDataStream *stream)
{
    quint32 version = 0;
    *stream >> version;
    // Returns on a failed read or a different version, leaving the record and the rows untouched.
    if (stream->status() != QDataStream::Ok || version != recordVersion)
        return;
    // The copy is filled in place and owned by record from the start, so each early return below
    // frees it and mSettings stays as it was.
    auto *loaded = new StrokeSettings(*mSettings.constData());
    const QSharedDataPointer<StrokeSettings> record(loaded);
    *stream >> *loaded;
    if (stream->status() != QDataStream::Ok)
        return;
    // A loaded interpolation must be one of the choiceCount entries, 0 to 3, before the record is
    // taken.
    if (int(loaded->interpolation()) >= choiceCount) {
        qWarning() << "Stroke preset record names an unknown interpolation; the settings are kept";
        stream->setStatus(QDataStream::ReadCorruptData);
        return;
    }
    // Strokes holding the previous record keep it, as with any edit.
    mSettings = record;
    showRecord();
}

void StrokeWidget::on_mInterpolation_currentIndexChanged(int index)
{
    // A combo box reports -1 when it has no current item; the record is left alone then.
    if (index < 0)
        return;
    mSettings->setInterpolation(StrokeInterpolation(index));
}

void StrokeWidget::on_mRotationType_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    mSettings->setRotationType(StrokeRotation(index));
}

void StrokeWidget::on_mControlType_currentIndexChanged(int index)
{
    if (index < 0 || index >= mUi->mControlType->count())
        return;
    // With four items: index 1 gives simple rows with the random ones shown, index 2 full rows
    // without them, and index 3 full rows with them.
    const bool full = index >= 2;
    const bool random = index % 2 == 1;
    for (const Row &entry : rowTable) {
        ControlDouble *row = mUi.data()->*entry.row;
        if (full)
            row->useFullControls();
        else
            row->useSimpleControls();
    }
    // The random rows are only hidden, so their values stay in the record and in the settings.
    for (QWidget *widget : std::initializer_list<QWidget *>{mUi->mDiameterRandom, mUi->mRotationRandom,
                                                            mUi->mPositionLabel, mUi->mRandomX, mUi->mRandomY})
        widget->setVisible(random);
}

void StrokeWidget::smoothingChanged(double value)
{
    // Like the other row slots, this writes through the non-const handle and so copies a record
    // still held by a stroke before changing it.
    mSettings->setSmoothing(value);
}

void StrokeWidget::spacingChanged(double value)
{
    mSettings->setSpacing(value);
}

void StrokeWidget::spacingControlChanged(ControlType type)
{
    mSettings->setSpacingControl(type);
}

void StrokeWidget::diameterChanged(double value)
{
    mSettings->setSize(value);
}

void StrokeWidget::diameterControlChanged(ControlType type)
{
    mSettings->setSizeControl(type);
}

void StrokeWidget::diameterRandomChanged(double value)
{
    mSettings->setSizeRandom(value);
}

void StrokeWidget::diameterRandomControlChanged(ControlType type)
{
    mSettings->setSizeRandomControl(type);
}

void StrokeWidget::rotationChanged(double value)
{
    mSettings->setRotation(value);
}

void StrokeWidget::rotationControlChanged(ControlType type)
{
    mSettings->setRotationControl(type);
}

void StrokeWidget::rotationRandomChanged(double value)
{
    mSettings->setRotationRandom(value);
}

void StrokeWidget::rotationRandomControlChanged(ControlType type)
{
    mSettings->setRotationRandomControl(type);
}

void StrokeWidget::positionXRandomChanged(double value)
{
    mSettings->setPositionRandomX(value);
}

void StrokeWidget::positionXRandomControlChanged(ControlType type)
{
    mSettings->setPositionRandomXControl(type);
}

void StrokeWidget::positionYRandomChanged(double value)
{
    mSettings->setPositionRandomY(value);
}

void StrokeWidget::positionYRandomControlChanged(ControlType type)
{
    mSettings->setPositionRandomYControl(type);
}

void StrokeWidget::on_mButtonReset_clicked()
{
    mSettings = QSharedDataPointer<StrokeSettings>(new StrokeSettings);
    // showRecord pushes the defaults into the rows; the settings take them only when the panel is
    // destroyed.
    showRecord();
}
