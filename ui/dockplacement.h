#ifndef DOCKPLACEMENT_H
#define DOCKPLACEMENT_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class QDockWidget;
class QMainWindow;
class QMenu;
class QSettings;
class QVariant;

// The main window's docks: each by its title, its entry in the Window menu,
// the layout of the docks and the window's place kept in the settings, and
// where a dock goes that has no place of its own yet. The docks belong to
// the window; this only arranges them.
class DockPlacement : public QObject
{
    Q_OBJECT

public:
    // Docks join the window's layout; their entries go into the menu.
    DockPlacement(QMainWindow *window, QMenu *windowMenu);

    // Docks by window title; a later dock with the same title replaces the
    // entry. Each joins the window's layout, whose state is kept at exit.
    void registerDock(QDockWidget *dock);
    const QMap<QString, QDockWidget *> &docks() const { return mDocks; }

    // Every dock registered so far starts hidden and floating; the stored
    // layout then shows and places those the user had open, and puts the
    // window where it was. Docks registered later take their stored places
    // themselves.
    void restore(const QSettings &settings);
    // The window's place and its docks' layout, for restore().
    void store(QSettings &settings) const;
    // Shown in their dock areas, as at a first start.
    void showDocked(const QList<QDockWidget *> &docks);

private:
    // Puts the window's frame back at the place stored with it, which the
    // restored geometry may have moved.
    void restoreFramePlace(const QVariant &place);
    // The dock's entry in the Window menu, in title order.
    void addToWindowMenu(QDockWidget *dock);
    // A dock with no place yet, shown from the Window menu, goes into its
    // dock area, tabbed with its neighbours where the screen has no room for
    // it beside them; the window stays within its screen.
    void placeShownFromMenu(QDockWidget *dock);
    // The shown docks of the dock's area; without any, one shown dock of another.
    QList<QDockWidget *> dockedNeighbours(QDockWidget *dock) const;
    // The size the window may take on its screen, frame included.
    QSize screenRoom() const;

    QMainWindow *mWindow = nullptr;
    QMenu *mWindowMenu = nullptr;
    QMap<QString, QDockWidget *> mDocks;
    // Set once the stored layout was restored.
    bool mRestored = false;
    // The docks hidden and floating since the start, with no place of their own yet.
    QSet<QDockWidget *> mUnplaced;
};

#endif // DOCKPLACEMENT_H
