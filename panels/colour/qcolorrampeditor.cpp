/*
 * Keeps the stops as a list of position and handle pairs; each handle widget holds its stop's
 * colour, and the list is the only record of positions. Mouse events change the list, paintEvent
 * builds a linear gradient from it, and ramp and setRamp are the outside view of it. Positions run
 * from 0 at the ramp's left edge to 1 at its right edge, with the handles in a strip of
 * StripHeight pixels under the ramp. One colour dialog is made on the first double-click and
 * reused.
 */
#include "qcolorrampeditor.h"

#include "qcolorrampeditorslider.h"

#include <QColorDialog>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int StripHeight = 16;

} // namespace

QColorRampEditor::QColorRampEditor(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(30, 44);
    const QColor base = palette().color(QPalette::Base);
    // Starts with two end stops at 0 and 1 in the Base colour; these handles are not moved into
    // place until the first resize.
    mSliders.append({0.0, new QColorRampEditorSlider(this, base)});
    mSliders.append({1.0, new QColorRampEditorSlider(this, base)});
    setContentsMargins(5, 5, 5, 5);
}

QColorRampEditor::~QColorRampEditor()
{
    for (const Stop &stop : qAsConst(mSliders))
        delete stop.second;
    delete mColorDialog;
}

QRect QColorRampEditor::rampRect() const
{
    return contentsRect().adjusted(0, 0, 0, -StripHeight);
}

qreal QColorRampEditor::positionAt(int x) const
{
    const QRect r = rampRect();
    // Example: a ramp from x 5 with width 100 gives 0.5 for x 55; points left or right of the ramp
    // give values below 0 or above 1, which mouseMoveEvent uses to delete a dragged stop.
    return double(x - r.left()) / double(r.width());
}

void QColorRampEditor::placeSlider(QColorRampEditorSlider *slider, qreal position, const QRect &r, int y)
{
    // The shift of 4 puts the tip of the 9-pixel handle, at its x 4, under the position: 0.5 on a
    // ramp from x 5 with width 100 puts the handle's left edge at 51.
    slider->move(int(r.left() - 4 + r.width() * position), y);
}

void QColorRampEditor::addSlider(qreal position, const QColor &colour)
{
    auto *slider = new QColorRampEditorSlider(this, colour);
    // Appends without sorting; the callers sort afterwards so that list order matches position
    // order.
    mSliders.append({position, slider});
    const QRect r = rampRect();
    placeSlider(slider, position, r, r.bottom() + 2);
    slider->show();
}

void QColorRampEditor::sortSliders()
{
    // Stable, so stops at the same position keep the order they were added in.
    std::stable_sort(mSliders.begin(), mSliders.end(), [](const Stop &a, const Stop &b) { return a.first < b.first; });
}

QGradientStops QColorRampEditor::ramp()
{
    // Sorts first because a drag sets a stop's position without moving it in the list, so it may
    // have passed its neighbours.
    sortSliders();
    QGradientStops stops;
    for (const Stop &stop : qAsConst(mSliders))
        stops.append({stop.first, stop.second->color()});
    return stops;
}

void QColorRampEditor::setRamp(const QGradientStops &stops)
{
    if (stops.size() < 2)
        return;
    for (const Stop &stop : qAsConst(mSliders))
        delete stop.second;
    mSliders.clear();
    // Positions are stretched to 0..1: stops at 0.2, 0.5 and 0.6 become 0, 0.75 and 1.
    auto [low, high] = std::minmax_element(
        stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    const qreal smallest = low->first;
    const qreal span = high->first - smallest;
    for (int i = 0; i < stops.size(); ++i) {
        // Stops that share one position have no span to stretch: spread them
        // evenly in the given order.
        const qreal position = span > 0 ? (stops[i].first - smallest) / span : qreal(i) / (stops.size() - 1);
        addSlider(position, stops[i].second);
    }
    sortSliders();
    update();
    emit rampChanged();
}

void QColorRampEditor::resetRamp()
{
    const QColor base = palette().color(QPalette::Base);
    setRamp({{0.0, base}, {1.0, base}});
}

void QColorRampEditor::setSliderColor(int index, const QColor &colour)
{
    if (index < 0 || index >= mSliders.size())
        return;
    mSliders[index].second->setColor(colour);
    update();
    emit rampChanged();
}

void QColorRampEditor::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    const QRect r = rampRect();
    QLinearGradient gradient(r.left(), 0, r.right(), 0);
    for (const Stop &stop : qAsConst(mSliders))
        gradient.setColorAt(stop.first, stop.second->color());
    painter.fillRect(r, QBrush(gradient));
    painter.drawRect(r);
    QWidget::paintEvent(event);
}

void QColorRampEditor::resizeEvent(QResizeEvent *event)
{
    const QRect r = contentsRect().adjusted(0, 0, 0, -(StripHeight + 1));
    for (const Stop &stop : qAsConst(mSliders))
        placeSlider(stop.second, stop.first, r, r.bottom() + 1);
    QWidget::resizeEvent(event);
}

void QColorRampEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second argument of contains makes points on the ramp's border not count as on the ramp.
    if (rampRect().contains(event->pos(), true)) {
        addSlider(positionAt(event->pos().x()), Qt::white);
        sortSliders();
        update();
        emit rampChanged();
        return;
    }
    // The end handles stay where they are.
    for (int i = 1; i < mSliders.size() - 1; ++i) {
        if (mSliders[i].second->geometry().contains(event->pos(), true)) {
            mActiveSlider = i;
            return;
        }
    }
}

void QColorRampEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (mActiveSlider < 0)
        return;
    const qreal x = positionAt(event->pos().x());
    // Dragging off either end of the ramp deletes the stop at once and ends the drag, so later
    // moves do nothing until a new press.
    if (x < 0.0 || x > 1.0) {
        delete mSliders.takeAt(mActiveSlider).second;
        mActiveSlider = -1;
        emit rampChanged();
    } else {
        Stop &stop = mSliders[mActiveSlider];
        stop.first = x;
        const QRect r = rampRect();
        placeSlider(stop.second, x, r, r.bottom() + 2);
    }
    update();
}

void QColorRampEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Emits on every left release, drag or not, so listeners also learn a drag's final position,
    // which the moves themselves did not announce.
    mActiveSlider = -1;
    update();
    emit rampChanged();
}

void QColorRampEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < mSliders.size(); ++i) {
        if (!mSliders[i].second->geometry().contains(event->pos(), true))
            continue;
        // Emitted before the dialog, which exec then runs modally until it is closed.
        emit updateSliderColorRequest(i);
        // Made at the first use: a colour dialog costs a few milliseconds at start-up.
        if (!mColorDialog)
            mColorDialog = new QColorDialog;
        // The dialog starts at the stop's own colour.
        mColorDialog->setCurrentColor(mSliders[i].second->color());
        // A cancelled dialog leaves the colour as it was and emits nothing.
        if (mColorDialog->exec() == QDialog::Accepted) {
            mSliders[i].second->setColor(mColorDialog->selectedColor());
            update();
            emit rampChanged();
        }
        return;
    }
}
