#ifndef OUTPUTCONTROL_H
#define OUTPUTCONTROL_H

#include "panels/library/loadfolder.h"

#include <QList>
#include <QObject>

#include <functional>

class GraphicsOutput;
class GraphicsViewport;
class QAction;
class QMenu;
class QStatusBar;
class QWidget;

// The output window and what the Output menu does with it: opening and
// closing it, the screens it can be sent to ("Send to screen"), Set Size,
// Set Timer, full screen and keeping it on top, Save Image, and the notices
// in the status bar that the statistics line leaves alone for a while. It
// owns the output window: closed, not deleted, while the program runs, the
// window goes with this object, and with it its context. The user's close of
// the window hides it: the ticks go on, and Set Size or Full Screen shows it
// again where it was.
class OutputControl : public QObject
{
    Q_OBJECT

public:
    // Dialogs open over the window; notices go to its status bar.
    OutputControl(QWidget *window, QStatusBar *statusBar);
    ~OutputControl() override;

    // The Set Size entries: "<width>x<height>" in each action's text; the
    // caller connects them.
    QList<QAction *> setUpSetSizeMenu(QMenu *menu);
    // The Send Output to Screen entries, screen 0 first, enabled for the
    // screens there are; the caller connects them.
    void setUpScreenActions(const QList<QAction *> &actions);

    // A new output window, not shown yet; the caller wires it up, then show().
    GraphicsOutput *create();
    // Shows the output on the first screen that is not the primary one (a
    // projector, usually) and starts the ticks.
    void show();
    // Stops the ticks and closes the output; nothing without one.
    void close();
    // The output window; null until create() and after close().
    GraphicsOutput *output() const { return mOutput; }
    GraphicsViewport *viewport() const { return mViewport; }
    // Deletes the output window, closed or not, while its context can still
    // be made current; the main window does it as it goes.
    void deleteWindow();

    void setOutputSize(const QString &text);
    // Global time per tick: the wall clock (0) or a fixed step; the ticks
    // start again at the main timer's own interval.
    void setTimeStep(qint64 stepMs);
    void sendToScreen(int screen);
    void setFullScreen(bool on);
    void setKeepOnTop(bool on);
    bool keptOnTop() const;
    // Asks the work area to repaint the shapes' outlines and handles at the
    // next tick; nothing without an output.
    void markToolDecoration();

    // A load replaced the picture: the output keeps showing the picture
    // before (black at the start) until no shape of the new one waits for
    // its media, each of which then shows its first picture or is known to
    // be missing, or until PictureHoldMs passed. A hold given again starts
    // again.
    void holdPicture();
    // Ends the hold once nothing awaits its media or its time is up; each
    // tick, once the layers are synced and before the output renders.
    void endHoldWhenReady(qint64 now);
    bool pictureHeld() const { return mHoldUntil > 0; }
    // The longest the output holds a picture for media still opening: a file
    // that takes longer (a drive that does not answer) shows the shapes'
    // colours meanwhile.
    static constexpr qint64 PictureHoldMs = 5000;

    // What Save Image asks for the image file with, given the suggested
    // name; by default the file dialog. Empty: nothing is saved.
    using ImageFileQuestion = std::function<QString(const QString &suggestion)>;
    void setImageFileQuestion(ImageFileQuestion question) { mImageFileQuestion = std::move(question); }

    // A message in the status bar that the statistics line leaves alone for a while.
    void showNotice(const QString &text);
    bool noticeShowing(qint64 now) const;

public slots:
    // Asks for an image file; the next tick writes the output frame to it.
    void saveImage();
    void updateScreenActions();

signals:
    void screenshotRequested(const QString &fileName);

private:
    // The first time the output goes full screen, a notice over the window
    // says how to come back, until the user declines it for good.
    void showFullScreenNotice();

    QWidget *mWindow = nullptr;
    QStatusBar *mStatusBar = nullptr;
    QList<QAction *> mScreenActions;
    GraphicsOutput *mOutput = nullptr;
    // The same window, kept after close() for its deletion at the end.
    GraphicsOutput *mOutputOwner = nullptr;
    GraphicsViewport *mViewport = nullptr;
    // Wall-clock ms until which a notice stays.
    qint64 mNoticeUntil = 0;
    // Wall-clock ms until which the output holds its picture at most; 0
    // when it does not hold it.
    qint64 mHoldUntil = 0;
    ImageFileQuestion mImageFileQuestion;
    // The folder of the last image saved, else the user's pictures folder.
    LoadFolder mImageFolder;
};

#endif // OUTPUTCONTROL_H
