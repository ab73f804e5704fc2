#ifndef COLOURSWATCH_H
#define COLOURSWATCH_H

#include <QColor>
#include <QFrame>
#include <QScopedPointer>
#include <QTimer>

namespace Ui {
class ColourSwatch;
}

// One colour cell. A quick click picks its colour; holding it for a second
// asks its owner to store or re-base instead; a double-click is passed on.
class ColourSwatch : public QFrame
{
    Q_OBJECT

public:
    explicit ColourSwatch(QWidget *parent = nullptr);
    ~ColourSwatch() override;

    QColor colour() const { return mColour; }
    // How long a press must last to store rather than pick, in ms.
    static int holdTime() { return 1000; }

signals:
    void colorSelected(const QColor &colour);
    void colorStore(ColourSwatch *swatch);
    void doubleClick();

public slots:
    void setColour(const QColor &colour);
    void onTimer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QScopedPointer<Ui::ColourSwatch> mUi;
    QColor mColour;
    QTimer mTimer;
};

#endif // COLOURSWATCH_H
