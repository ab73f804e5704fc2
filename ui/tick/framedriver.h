#ifndef FRAMEDRIVER_H
#define FRAMEDRIVER_H

#include "ui/tick/framestatistics.h"
#include "ui/tick/texturebatch.h"

#include <QObject>

class LayerWidget;
class OutputControl;
class QStatusBar;
class WorkArea;

// What happens each tick, in its fixed order: the frame begins, the textures
// of this tick's batch update, the decodes they started are waited for, the
// layer panel's tree reaches the output's layers, the decodes that sync
// started are waited for, a picture the output holds while its media arrive
// is let go once they are there, the output renders, the render plug-ins get the
// composite, the statistics line is shown, a pending screenshot is written,
// a forced redraw ends, the work area repaints when what it shows changed,
// and the OpenGL errors the tick left are logged.
class FrameDriver : public QObject
{
    Q_OBJECT

public:
    FrameDriver(OutputControl *output, LayerWidget *layers, WorkArea *workArea, QStatusBar *statusBar,
                QObject *parent = nullptr);

    // The next tick reads the output frame and has the file service write it
    // to the file; a file that could not be written is told in a box.
    void requestScreenshot(const QString &fileName);
    // A new picture drops the screenshot not taken yet.
    void dropScreenshot() { mScreenshotPath.clear(); }

public slots:
    // One tick, on the middle frame signal.
    void tick(qint64 time);

private:
    void updateTextures(qint64 time);
    void renderPlugins(qint64 time);
    void reportStatistics(qint64 now);
    // Reads the frame for a pending screenshot; the file service writes it.
    void takePendingScreenshot();
    // What the user asked for and did not get: the log, the status bar and a box.
    void tellScreenshotFailure(const QString &problem);
    // Repaints the work area when what it shows changed this tick.
    void refreshWorkArea();

    OutputControl *mOutput = nullptr;
    LayerWidget *mLayers = nullptr;
    WorkArea *mWorkArea = nullptr;
    QStatusBar *mStatusBar = nullptr;
    TextureBatch mTextureBatch;
    FrameStatistics mFrameStatistics;
    // The output's composite count when the work area last repainted.
    int mWorkAreaCompositions = -1;
    QString mScreenshotPath;
};

#endif // FRAMEDRIVER_H
