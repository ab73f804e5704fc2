#ifndef QSLIDERCOMBO_H
#define QSLIDERCOMBO_H

#include <QWidget>

class QAction;
class QDoubleSpinBox;
class QHBoxLayout;
class QSettings;
class QSlider;
class QToolButton;

// A numeric row: a slider and a spin box that follow each other, and a menu
// button that shows or hides either part and changes the range. The spin box
// holds the value and the range; the slider lays its own fixed range onto it.
// The range and the visibility are kept in the owner's settings group.
class QSliderCombo : public QWidget
{
    Q_OBJECT

public:
    explicit QSliderCombo(QWidget *parent = nullptr);

    double value() const;
    void setValue(double x);

    double minimum() const;
    double maximum() const;
    void setMinimum(double x);
    void setMaximum(double x);
    void setRange(double minimum, double maximum);

    double hardMinimum() const { return mHardMinimum; }
    double hardMaximum() const { return mHardMaximum; }
    // Store the limit and pull the spin range inside it.
    void setHardMinimum(double x);
    void setHardMaximum(double x);

    // Called by the owner inside its own group; each works in a subgroup
    // named after this combo's object name.
    void loadSettings(QSettings &settings);
    void saveSettings(QSettings &settings) const;

    // Whether the part is shown (not hidden by the menu), as the widget has it.
    bool sliderVisible() const;
    bool spinBoxVisible() const;

    // The parts, for owners and tests that drive them as a user would.
    QSlider *slider() const { return mSlider; }
    QDoubleSpinBox *spinBox() const { return mSpinBox; }
    QAction *showSliderAction() const { return mShowSlider; }
    QAction *showSpinBoxAction() const { return mShowSpinBox; }

signals:
    // Listeners read value().
    void valueChanged();

public slots:
    void sliderValueChanged(int p);
    void spinboxValueChanged(double x);
    void sliderVisibility(bool b);
    void spinBoxVisibility(bool b);
    void selectMinimum();
    void selectMaximum();

private:
    // Puts the slider where the spin box's value lies, without re-entering.
    void followSpinBox();
    // Brings the value inside a changed range and announces it.
    void keepValueInRange(double before);
    // Shows or hides one part; hiding it while the other is hidden shows and
    // ticks the other, so one part always stays.
    void showPart(QWidget *part, bool shown, QWidget *other, QAction *showOther);

    QHBoxLayout *mLayout = nullptr;
    QSlider *mSlider = nullptr;
    QDoubleSpinBox *mSpinBox = nullptr;
    QToolButton *mMenuButton = nullptr;
    QAction *mShowSlider = nullptr;
    QAction *mShowSpinBox = nullptr;
    double mHardMinimum = 0.0;
    double mHardMaximum = 100.0;
    // Re-entry guards of the two coupling handlers.
    bool mSliderUpdating = false;
    bool mSpinBoxUpdating = false;
};

#endif // QSLIDERCOMBO_H
