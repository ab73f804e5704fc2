#ifndef MAPPINGWIDGET_H
#define MAPPINGWIDGET_H

#include <QScopedPointer>
#include <QTransform>
#include <QVariantList>
#include <QWidget>

#include "interfaces/presetinterface.h"
#include "picture/tools/brush/texmapmode.h"
#include "picture/tools/tooltype.h"

class QSettings;
class QSliderCombo;

namespace Ui {
class MappingWidget;
}

// The dock panel that sets how a brush's texture is laid onto the shapes
// drawn next: map mode, scale, rotation, offset and shift of the texture
// coordinates, wrap per axis, cycling of scrolling textures and a preview
// switch. Its values live in its controls, persist in the settings group
// "Mapping", travel in presets as "MAPP" and answer the "/mapping" paths.
class MappingWidget : public QWidget, public PresetInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface)

public:
    explicit MappingWidget(QWidget *parent = nullptr);
    ~MappingWidget() override;

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override;

    TexMapMode texMapMode() const;
    // The speed as a fraction of the speed control's maximum.
    double cycleSpeed() const;
    double cyclePeriod() const;
    // 0 Repeat, 1 Clamp, 2 Mirror.
    int wrapX() const;
    int wrapY() const;
    double offsetX() const;
    double offsetY() const;
    double rotation() const;
    double shiftX() const;
    double shiftY() const;
    // The scales as factors (the controls show percent).
    double scaleX() const;
    double scaleY() const;
    // The texture matrix for a texture of that pixel size.
    QTransform transform(const QSize &size) const;

signals:
    void previewUpdated(bool on);
    void mapModeChanged(TexMapMode mode);
    void cycleSpeedChanged(double speed);
    void cyclePeriodChanged(double period);
    void mappingUpdated();

public slots:
    // Adjusts the map mode to the tool of the next shape.
    void prepareForTool(ToolType type);
    void previewToggled(bool on);
    void on_mCycleSpeed_valueChanged();
    void on_mCyclePeriod_valueChanged();
    void on_mTexMapMode_currentIndexChanged(int index);
    void emitChanged();
    void on_mButtonReset_clicked();

    // Control inputs: one number v sets the control to minimum + v * width.
    void ctlScale(const QString &path, const QVariantList &values);
    void ctlScaleX(const QString &path, const QVariantList &values);
    void ctlScaleY(const QString &path, const QVariantList &values);
    void ctlShiftX(const QString &path, const QVariantList &values);
    void ctlShiftY(const QString &path, const QVariantList &values);
    void ctlRotation(const QString &path, const QVariantList &values);
    void ctlOffsetX(const QString &path, const QVariantList &values);
    void ctlOffsetY(const QString &path, const QVariantList &values);

private:
    // The numeric controls in the order the settings and the stored ranges use.
    QList<QSliderCombo *> numericControls() const;
    void setMapMode(TexMapMode mode);
    void setControlFraction(QSliderCombo *control, const QVariantList &values);
    void readSettings();
    void writeSettings() const;

    QScopedPointer<Ui::MappingWidget> mUi;
};

#endif // MAPPINGWIDGET_H
