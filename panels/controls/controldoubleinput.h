#ifndef CONTROLDOUBLEINPUT_H
#define CONTROLDOUBLEINPUT_H

#include <QObject>

class QDoubleSpinBox;
class QSlider;

// Keeps a slider and a spin box that somebody else owns in step: the spin
// box holds the value, the slider lays its range onto the spin box's range.
class ControlDoubleInput : public QObject
{
    Q_OBJECT

public:
    ControlDoubleInput(QSlider *slider, QDoubleSpinBox *spinBox, QObject *parent = nullptr);

    double value() const;

signals:
    void valueChanged(double value);

public slots:
    void sliderValueUpdated(int p);
    void spinValueUpdated(double x);

private:
    QSlider *mSlider;
    QDoubleSpinBox *mSpinBox;
};

#endif // CONTROLDOUBLEINPUT_H
