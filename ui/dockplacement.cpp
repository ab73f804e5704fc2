#include "dockplacement.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSettings>

namespace {

const int StateVersion = 0;
const char *const StateKey = "State";
const char *const GeometryKey = "Geometry";
const char *const FramePlaceKey = "FramePlace";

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
    // back where it was left, title bar and all, while it lies in part on a
    // screen's room.
    if (!place.isValid() || (mWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect frame(place.toPoint(), mWindow->frameGeometry().size());
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        if (frame.intersects(available)) {
            mWindow->move(frame.topLeft());
            return;
        }
    }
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
