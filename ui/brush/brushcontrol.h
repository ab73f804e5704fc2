#ifndef BRUSHCONTROL_H
#define BRUSHCONTROL_H

#include "picture/tools/brush/brush.h"
#include "picture/tools/brush/texmapmode.h"

#include <QObject>

class GraphicsViewport;
class InterfaceTexture;
class MappingWidget;
class OutputControl;
class QAction;
class WorkArea;

// The main brush that new shapes are drawn with: its brush image and texture
// as a source picks them (null clears them; every source hears of it), its
// texture mapping, cycle and wrap modes as the mapping panel sets them, the
// shape being edited redrawn with them, and the brush preview over the
// picture in the work area. prepareBrush() runs before a new shape and every
// preview.
class BrushControl : public QObject
{
    Q_OBJECT

public:
    // The clear actions are enabled while there is something to clear; the
    // main window carries them out.
    BrushControl(MappingWidget *mapping, OutputControl *output, WorkArea *workArea, QAction *clearBrush,
                 QAction *clearTexture, QObject *parent = nullptr);

    Brush &brush() { return mBrush; }
    const Brush &brush() const { return mBrush; }
    // The brush starts now, with the mapping.
    void prepareBrush();

public slots:
    // A source picked a brush image or texture; null clears it.
    void selectBrush(InterfaceTexture *source);
    void selectTexture(InterfaceTexture *source);
    // The alpha of the brush's first colour, from the layer panel's opacity slider.
    void setOpacity(int alpha);
    // The brush follows the mapping panel: texture matrix and wrap modes, then
    // the shape being edited is redrawn with them.
    void onMappingUpdated();
    void cycleSpeedUpdate(double speed);
    void cyclePeriodUpdate(double period);
    void mapModeUpdate(TexMapMode mode);
    // Rebuilds the current layer's current shape for the output size.
    void redrawCurrentTool();
    // The brush preview over the picture in the work area, on or off.
    void previewUpdate(bool on);

signals:
    void selectedBrush(InterfaceTexture *source);
    void selectedTexture(InterfaceTexture *source);

private:
    // The texture matrix of unit 1 and the wrap modes from the mapping panel.
    void applyMapping();
    // The work area's paint callback while the preview is on.
    static void paintBrushPreview(void *control);

    MappingWidget *mMapping = nullptr;
    OutputControl *mOutput = nullptr;
    WorkArea *mWorkArea = nullptr;
    QAction *mClearBrush = nullptr;
    QAction *mClearTexture = nullptr;
    Brush mBrush;
};

#endif // BRUSHCONTROL_H
