#ifndef STROKEWIDGET_H
#define STROKEWIDGET_H

#include <QScopedPointer>
#include <QSharedDataPointer>
#include <QWidget>

#include "interfaces/presetinterface.h"
#include "picture/tools/strokes/strokesettings.h"

namespace Ui {
class StrokeWidget;
}

// The dock panel that edits the stroke settings of the Brush and Roller
// tools. It holds one copy-on-write handle: a stroke takes a copy when it
// starts, so later edits never reach a stroke already drawn. The settings
// persist in the group "Stroke" and travel in presets as "STKE".
class StrokeWidget : public QWidget, public PresetInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface)

public:
    explicit StrokeWidget(QWidget *parent = nullptr);
    ~StrokeWidget() override;

    // A handle sharing the current record, for a stroke that starts now.
    QSharedDataPointer<StrokeSettings> strokeSettings() const { return mSettings; }

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override;

public slots:
    void on_mInterpolation_currentIndexChanged(int index);
    void on_mRotationType_currentIndexChanged(int index);
    // The panel mode: which page the rows show and whether the random rows do.
    void on_mControlType_currentIndexChanged(int index);
    void smoothingChanged(double value);
    void spacingChanged(double value);
    void spacingControlChanged(ControlType type);
    void diameterChanged(double value);
    void diameterControlChanged(ControlType type);
    void diameterRandomChanged(double value);
    void diameterRandomControlChanged(ControlType type);
    void rotationChanged(double value);
    void rotationControlChanged(ControlType type);
    void rotationRandomChanged(double value);
    void rotationRandomControlChanged(ControlType type);
    void positionXRandomChanged(double value);
    void positionXRandomControlChanged(ControlType type);
    void positionYRandomChanged(double value);
    void positionYRandomControlChanged(ControlType type);
    // A new default record; strokes holding the old one keep it.
    void on_mButtonReset_clicked();

private:
    void readSettings();
    void writeSettings() const;
    void connectRows();
    // Shows the record in the two choices and in every row.
    void showRecord();

    QScopedPointer<Ui::StrokeWidget> mUi;
    QSharedDataPointer<StrokeSettings> mSettings;
};

#endif // STROKEWIDGET_H
