#ifndef WORKAREADISPLAY_H
#define WORKAREADISPLAY_H

#include <QWidget>

class WorkArea;
class WorkAreaViewport;

// The work area's plain display: the mode's background, the picture's frame
// and the outlines of the shapes, without the picture itself. It hands its
// input to its viewport and does not zoom.
class WorkAreaDisplay : public QWidget
{
    Q_OBJECT

public:
    WorkAreaDisplay(QWidget *parent, WorkArea *workArea);

    WorkAreaViewport *viewport() const { return mViewport; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    WorkArea *mWorkArea = nullptr;
    WorkAreaViewport *mViewport = nullptr;
};

#endif // WORKAREADISPLAY_H
