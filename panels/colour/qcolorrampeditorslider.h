#ifndef QCOLORRAMPEDITORSLIDER_H
#define QCOLORRAMPEDITORSLIDER_H

#include <QColor>
#include <QWidget>

// One stop's handle under the colour ramp: a small marker in the stop's
// colour whose tip points up at the stop's place on the ramp.
class QColorRampEditorSlider : public QWidget
{
    Q_OBJECT

public:
    QColorRampEditorSlider(QWidget *parent, const QColor &colour);

    QColor color() const { return mColor; }
    void setColor(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor mColor;
};

#endif // QCOLORRAMPEDITORSLIDER_H
