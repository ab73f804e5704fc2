#ifndef WORKAREA_H
#define WORKAREA_H

#include "ui/workarea/editmode.h"

#include <QWidget>

class QTabBar;
class WorkAreaDisplay;
class WorkAreaDisplayGL;
class WorkAreaViewport;

namespace Ui {
class WorkArea;
}

// The editing view in the middle of the main window: a display of the
// picture (drawn by OpenGL as the output composes it, or a plain widget
// showing the frame and outlines, as the "RenderWorkArea" option chose at
// start) above a tab bar of the three edit modes.
class WorkArea : public QWidget
{
    Q_OBJECT

public:
    explicit WorkArea(QWidget *parent = nullptr);
    ~WorkArea() override;

    // The display's viewport; the main window links it to the output.
    WorkAreaViewport *viewport() const;
    // The OpenGL display, or null when the widget display is used.
    WorkAreaDisplayGL *displayGL() const { return mDisplayGL; }
    QTabBar *tabBar() const { return mTabBar; }
    EditMode editMode() const { return mEditMode; }

public slots:
    void updateDisplay();
    // Leaves the tab bar as it is: the main window's Edit Mapping action uses it.
    void setEditMode(EditMode mode);
    void setRotation(int degrees);
    // Leaving Masking, and entering it, ends the shape being edited and
    // drops the selections; entering it selects the current layer's mask.
    void onTabBarChanged(int index);

private:
    Ui::WorkArea *mUi = nullptr;
    WorkAreaDisplayGL *mDisplayGL = nullptr;
    WorkAreaDisplay *mDisplayWidget = nullptr;
    QTabBar *mTabBar = nullptr;
    EditMode mEditMode = EditMode::Editor;
};

#endif // WORKAREA_H
