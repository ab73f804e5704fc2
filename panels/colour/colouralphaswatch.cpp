/*
 * Shows the current colour's opacity as a horizontal gradient over a tiled checkerboard and lets
 * the pointer change it. mColour is the only state: presses and drags set its alpha from the x
 * position through opacityAt, paintEvent redraws the gradient and moves the marker to
 * markerPosition, and the dialog replaces the whole colour.
 */
#include "colouralphaswatch.h"

#include <QColorDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>

namespace {

// 8-pixel squares, light at top left and bottom right.
QPixmap checkerboard()
{
    // The background brush repeats this 16-pixel tile.
    QPixmap pixmap(16, 16);
    QPainter painter(&pixmap);
    painter.fillRect(0, 0, 8, 8, Qt::lightGray);
    painter.fillRect(8, 8, 8, 8, Qt::lightGray);
    painter.fillRect(0, 8, 8, 8, Qt::darkGray);
    painter.fillRect(8, 0, 8, 8, Qt::darkGray);
    return pixmap;
}

} // namespace

ColourAlphaSwatch::ColourAlphaSwatch(QWidget *parent)
    : QFrame(parent)
    , mMarker(new QRubberBand(QRubberBand::Line, this))
{
    QPalette background = palette();
    background.setBrush(backgroundRole(), QBrush(checkerboard()));
    setPalette(background);
    setAutoFillBackground(true);
}

int ColourAlphaSwatch::markerPosition() const
{
    // Alpha 255 puts it at 0 and alpha 0 at the right edge; e.g. width 200 and alpha 128 give 200
    // * 127 / 255 = 99.
    return width() * (255 - mColour.alpha()) / 255;
}

void ColourAlphaSwatch::setColour(const QColor &colour)
{
    QColor next = colour;
    // A default-constructed colour is invalid, so the first colour shown starts opaque.
    next.setAlpha(mColour.isValid() ? mColour.alpha() : 255);
    showColour(next);
}

void ColourAlphaSwatch::showColour(const QColor &colour)
{
    if (colour != mColour) {
        mColour = colour;
        update();
    }
}

double ColourAlphaSwatch::opacityAt(int x) const
{
    if (width() <= 0)
        return 1.0;
    // For example, with width 200, x 50 gives 0.75, and a drag past either edge clamps to 0 or 1.
    return qBound(0.0, 1.0 - double(x) / width(), 1.0);
}

void ColourAlphaSwatch::setOpacityAt(int x)
{
    mColour.setAlphaF(opacityAt(x));
    update();
}

void ColourAlphaSwatch::mousePressEvent(QMouseEvent *event)
{
    // A press only changes the drawn opacity; the signal follows on move or release.
    setOpacityAt(event->pos().x());
}

void ColourAlphaSwatch::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    setOpacityAt(event->pos().x());
    emit colorUpdated(mColour);
}

void ColourAlphaSwatch::mouseReleaseEvent(QMouseEvent *event)
{
    setOpacityAt(event->pos().x());
    emit colorUpdated(mColour);
}

void ColourAlphaSwatch::mouseDoubleClickEvent(QMouseEvent *event)
{
    QColor start = mColour;
    // Truncated, e.g. 0.75 gives 191.
    start.setAlpha(int(opacityAt(event->pos().x()) * 255));
    // The alpha channel must be on before the colour is set, or it is dropped.
    QColorDialog dialog(this);
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setCurrentColor(start);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    emit colorSelected(chosen);
    // The chosen colour, alpha included, replaces mColour.
    mColour = chosen;
    update();
}

void ColourAlphaSwatch::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QColor opaque = mColour;
    opaque.setAlpha(255);
    QColor clear = mColour;
    clear.setAlpha(0);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, opaque);
    gradient.setColorAt(1, clear);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
    // Moved on every paint, so the marker follows changes of both opacity and width.
    mMarker->setGeometry(markerPosition(), 0, 1, height());
    mMarker->show();
}
