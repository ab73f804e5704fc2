/*
 * Lays items out in rows from left to right, starting a new row when the next item would pass the
 * right edge. One routine, arrangeItems, both places the items (setGeometry) and measures them
 * (heightForWidth), so the height reported for a width is the height the items then take. Spacing
 * comes from the constructor; when that is -1 it comes from the parent widget's style or the
 * parent layout, and when that is still -1 from each widget's style. The layout owns the items it
 * is given and deletes them when it is destroyed.
 */
#include "flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , mHSpace(hSpacing)
    , mVSpace(vSpacing)
{
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : FlowLayout(nullptr, margin, hSpacing, vSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns every item added to it, so it deletes each one that is still in its list.
    while (!mItems.isEmpty())
        delete mItems.takeFirst();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    mItems.append(item);
}

int FlowLayout::count() const
{
    return mItems.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // An index out of range gives null, which tells a caller walking the items that the list has
    // ended.
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // takeAt removes the item from the list, and the caller then owns it.
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // The layout never asks for more room than its items need; its height follows heightForWidth.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // Measures only: with a rect of zero height at the origin nothing is moved, and the height the
    // items would take at that width is returned.
    return arrangeItems(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrangeItems(rect, false);
}

QSize FlowLayout::minimumSize() const
{
    // The narrowest arrangement puts one item in each row, so the minimum is the largest item
    // minimum in each dimension, plus the margins.
    QSize size(-1, -1);
    for (const QLayoutItem *item : mItems)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

int FlowLayout::horizontalSpacing() const
{
    return mHSpace >= 0 ? mHSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return mVSpace >= 0 ? mVSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    // Without a parent there is no style to ask, so the result is -1. A parent widget asks its
    // style for the metric; a parent layout gives its own spacing.
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout *>(owner)->spacing();
}

int FlowLayout::arrangeItems(const QRect &rect, bool measureOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : mItems) {
        const QWidget *widget = item->widget();
        int spaceX = horizontalSpacing();
        // An item without a widget has no style to ask and keeps -1.
        if (spaceX == -1 && widget)
            spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1 && widget)
            spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        // nextX includes the spacing after the item, and the wrap test subtracts it again so that
        // only the item's right edge counts. For example, with area.x() at 0, area.right() at 99,
        // items 40 wide and spacing 10, the third item has nextX 150; 140 > 99, so it wraps.
        int nextX = x + hint.width() + spaceX;
        // The first item of a row never wraps, however wide it is.
        if (nextX - spaceX > area.right() && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y + lineHeight is the bottom of the last row; subtracting rect.y() keeps the top margin in
    // the height, and the bottom margin is added to it.
    return y + lineHeight - rect.y() + margins.bottom();
}
