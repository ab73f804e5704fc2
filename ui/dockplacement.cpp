#include "dockplacement.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include <limits>

namespace {

const int StateVersion = 0;
const char *const StateKey = "State";
const char *const GeometryKey = "Geometry";
const char *const FramePlaceKey = "FramePlace";

// Whether a frame of that size at the place is in the user's reach: the line
// below its title bar lies on the screens' room across its whole width (as
// far as the room reaches, for a frame that reaches past either side of it,
// as one a script put at the screen's left edge does with its border), so
// the title bar can be taken, and at least half of the frame lies on that
// room. The place may be any value: it is checked against the room's bounds
// before a rectangle is made of it.
bool withinReach(const QPoint &place, const QSize &frame, int titleHeight)
{
    QRegion room;
    for (const QScreen *screen : QGuiApplication::screens())
        room += screen->availableGeometry();
    const QRect bounds = room.boundingRect();
    const qint64 belowTitle = qint64(place.y()) + titleHeight;
    if (qint64(place.x()) + frame.width() <= bounds.left() || place.x() > bounds.right() || belowTitle < bounds.top()
        || belowTitle > bounds.bottom())
        return false;
    const QRect titleEdge = QRect(place.x(), int(belowTitle), frame.width(), 1)
                                .intersected(QRect(bounds.left(), int(belowTitle), bounds.width(), 1));
    if (room.intersected(titleEdge) != QRegion(titleEdge))
        return false;
    qint64 shown = 0;
    for (const QRect &part : room.intersected(QRect(place, frame)))
        shown += qint64(part.width()) * part.height();
    return 2 * shown >= qint64(frame.width()) * frame.height();
}

// The place nearest to the given one where the frame lies on the room of the
// screen nearest to that place's corner; a frame larger than the room has
// its top left corner on the room's.
QPoint intoView(const QPoint &place, const QSize &frame)
{
    const auto distance = [](int from, int low, int high) {
        return from < low ? qint64(low) - from : from > high ? qint64(from) - high : 0;
    };
    QRect room;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        const qint64 away = distance(place.x(), available.left(), available.right())
            + distance(place.y(), available.top(), available.bottom());
        if (away < nearest) {
            nearest = away;
            room = available;
        }
    }
    return QPoint(qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - frame.width())),
                  qBound(room.top(), place.y(), qMax(room.top(), room.bottom() + 1 - frame.height())));
}

} // namespace

DockPlacement::DockPlacement(QMainWindow *window, QMenu *windowMenu)
    : QObject(window)
    , mWindow(window)
    , mWindowMenu(windowMenu)
{
}

void DockPlacement::registerDock(QDockWidget *dock)
{
    // The stored layout knows a dock by its object name: a plug-in's dock
    // without one is named after its title.
    if (dock->objectName().isEmpty())
        dock->setObjectName(dock->windowTitle());
    if (QDockWidget *replaced = mDocks.value(dock->windowTitle())) {
        mWindowMenu->removeAction(replaced->toggleViewAction());
        mUnplaced.remove(replaced);
    }
    mDocks.insert(dock->windowTitle(), dock);
    if (!mRestored) {
        // In the window's layout, whose state is kept at exit and restored
        // once every dock is in.
        if (mWindow->dockWidgetArea(dock) == Qt::NoDockWidgetArea)
            mWindow->addDockWidget(Qt::LeftDockWidgetArea, dock);
        return;
    }
    // Later than that, it takes its stored place itself, or starts as every
    // dock does without one.
    if (!mWindow->restoreDockWidget(dock)) {
        if (mWindow->dockWidgetArea(dock) == Qt::NoDockWidgetArea)
            mWindow->addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->hide();
        dock->setFloating(true);
        mUnplaced.insert(dock);
    }
    addToWindowMenu(dock);
}

void DockPlacement::restore(const QSettings &settings)
{
    for (QDockWidget *dock : qAsConst(mDocks)) {
        dock->hide();
        dock->setFloating(true);
        addToWindowMenu(dock);
    }
    mWindow->restoreState(settings.value(QLatin1String(StateKey)).toByteArray(), StateVersion);
    if (mWindow->restoreGeometry(settings.value(QLatin1String(GeometryKey)).toByteArray()))
        restoreFramePlace(settings.value(QLatin1String(FramePlaceKey)));
    mRestored = true;
    for (QDockWidget *dock : qAsConst(mDocks)) {
        if (dock->isHidden() && dock->isFloating())
            mUnplaced.insert(dock);
    }
}

void DockPlacement::store(QSettings &settings) const
{
    settings.setValue(QLatin1String(GeometryKey), mWindow->saveGeometry());
    settings.setValue(QLatin1String(FramePlaceKey), mWindow->frameGeometry().topLeft());
    settings.setValue(QLatin1String(StateKey), mWindow->saveState(StateVersion));
}

void DockPlacement::restoreFramePlace(const QVariant &place)
{
    // Qt restores a frame that lay less than 20 pixels below the top of the
    // screen's room 20 pixels lower, taking the title bar for lying above the
    // frame; under an X11 window manager the frame holds it. The frame goes
    // back where it was left, title bar and all, while it is in the user's
    // reach there. Otherwise (left mostly off the screens, on a screen no
    // longer there, or no place stored) Qt's place stands, moved the least
    // into view where it is out of reach too.
    if (mWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // Before the window is first shown its frame is not known: the title bar
    // is taken for the style's.
    const int frameTop = mWindow->geometry().top() - mWindow->frameGeometry().top();
    const int titleHeight = frameTop > 0 ? frameTop : mWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize frame = mWindow->frameGeometry().size() + QSize(0, frameTop > 0 ? 0 : titleHeight);
    if (place.userType() == QMetaType::QPoint && withinReach(place.toPoint(), frame, titleHeight)) {
        mWindow->move(place.toPoint());
        return;
    }
    const QPoint restored = mWindow->frameGeometry().topLeft();
    if (!withinReach(restored, frame, titleHeight))
        mWindow->move(intoView(restored, frame));
}

void DockPlacement::showDocked(const QList<QDockWidget *> &docks)
{
    for (QDockWidget *dock : docks) {
        dock->setFloating(false);
        dock->show();
        mUnplaced.remove(dock);
    }
}

void DockPlacement::addToWindowMenu(QDockWidget *dock)
{
    // In title order, by character code.
    QAction *before = nullptr;
    for (QAction *entry : mWindowMenu->actions()) {
        if (entry->text() > dock->windowTitle()) {
            before = entry;
            break;
        }
    }
    mWindowMenu->insertAction(before, dock->toggleViewAction());
    connect(dock->toggleViewAction(), &QAction::triggered, this, [this, dock](bool shown) {
        if (shown)
            placeShownFromMenu(dock);
    });
}

void DockPlacement::placeShownFromMenu(QDockWidget *dock)
{
    if (!mUnplaced.remove(dock) || !dock->isFloating())
        return;
    dock->setFloating(false);
    // Where the screen has no room for it beside its neighbours, it joins
    // them as tabs, one after the other until the window fits.
    const QSize room = screenRoom();
    QLayout *layout = mWindow->layout();
    const auto fits = [layout, &room]() {
        const QSize needed = layout->totalMinimumSize();
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    bool tabbed = false;
    for (QDockWidget *neighbour : dockedNeighbours(dock)) {
        if (fits())
            break;
        if (tabbed)
            mWindow->tabifyDockWidget(dock, neighbour);
        else
            mWindow->tabifyDockWidget(neighbour, dock);
        tabbed = true;
    }
    // Docked, the dock grew the window's minimum size at once; the tabs take
    // it back only when the layout is next done. Done now, so the minimum
    // no longer holds the window larger than its screen.
    layout->activate();
    mWindow->resize(mWindow->size().boundedTo(room));
    // Within the screen, title bar and all.
    const QRect available = mWindow->screen()->availableGeometry();
    const QRect frame = mWindow->frameGeometry();
    if (!available.contains(frame))
        mWindow->move(
            qBound(available.left(), frame.left(), qMax(available.left(), available.right() - frame.width() + 1)),
            qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - frame.height() + 1)));
}

QList<QDockWidget *> DockPlacement::dockedNeighbours(QDockWidget *dock) const
{
    QList<QDockWidget *> sameArea;
    QList<QDockWidget *> others;
    for (QDockWidget *other : mDocks) {
        if (other == dock || other->isHidden() || other->isFloating())
            continue;
        (mWindow->dockWidgetArea(other) == mWindow->dockWidgetArea(dock) ? sameArea : others).append(other);
    }
    // Alone in its area: beside any one dock of the window.
    return sameArea.isEmpty() ? others.mid(0, 1) : sameArea;
}

QSize DockPlacement::screenRoom() const
{
    const QSize frame = mWindow->frameGeometry().size() - mWindow->geometry().size();
    return mWindow->screen()->availableGeometry().size() - frame;
}
