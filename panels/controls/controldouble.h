#ifndef CONTROLDOUBLE_H
#define CONTROLDOUBLE_H

#include <QScopedPointer>
#include <QStackedWidget>

#include "picture/tools/strokes/controltype.h"

namespace Ui {
class ControlDouble;
}

// A numeric row of the stroke panel: a simple page with a slider, and a full
// page with step buttons, a spin box (one decimal) and a control selector.
// The spin box holds the value, the slider the value in hundredths.
class ControlDouble : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ControlDouble(QWidget *parent = nullptr);
    ~ControlDouble() override;

    double value() const;
    ControlType control() const;
    bool controlEnabled() const;

signals:
    void valueChanged(double value);
    void controlChanged(ControlType type);

public slots:
    void useSimpleControls();
    void useFullControls();
    void setMinimum(double x);
    void setMaximum(double x);
    void setValue(double x);
    // Enables the control selector for good and selects the type.
    void setControl(ControlType t);

private slots:
    void on_mSliderValue_valueChanged(int p);
    void on_mSpinBoxValue_valueChanged(double x);
    void on_mButtonPlus_clicked();
    void on_mButtonPlusPlus_clicked();
    void on_mButtonMinus_clicked();
    void on_mButtonMinus2_clicked();
    void on_mControlType_currentIndexChanged(int i);

private:
    void step(double amount);
    // The slider at the spin box's value, in hundredths.
    int sliderPositionOf(double x) const;

    QScopedPointer<Ui::ControlDouble> mUi;
};

#endif // CONTROLDOUBLE_H
