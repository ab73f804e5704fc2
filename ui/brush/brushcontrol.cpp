/*
 * Keeps one Brush in step with the mapping panel and the texture sources, and draws the brush
 * preview through a paint callback. The constructor copies the panel's current speed, period and
 * map mode into the brush and connects the panel's signals. prepareBrush resets the brush's start
 * time and applies the texture matrix and wrap modes, so each preview frame and new shape uses
 * current settings. Changes to the period, map mode or mapping redraw the current layer's shape at
 * the output viewport's size.
 */
#include "brushcontrol.h"

#include "app/app.h"
#include "interfaces/interfacetexture.h"
#include "panels/brushsettings/mappingwidget.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "textures/texture.h"
#include "ui/brush/brushpreview.h"
#include "ui/outputcontrol.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QAction>

BrushControl::BrushControl(MappingWidget *mapping, OutputControl *output, WorkArea *workArea, QAction *clearBrush,
                           QAction *clearTexture, QObject *parent)
    : QObject(parent)
    , mMapping(mapping)
    , mOutput(output)
    , mWorkArea(workArea)
    , mClearBrush(clearBrush)
    , mClearTexture(clearTexture)
{
    // Unlike the period and map mode handlers, a speed change redraws nothing.
    connect(mapping, &MappingWidget::cycleSpeedChanged, this, &BrushControl::cycleSpeedUpdate);
    connect(mapping, &MappingWidget::cyclePeriodChanged, this, &BrushControl::cyclePeriodUpdate);
    connect(mapping, &MappingWidget::mapModeChanged, this, &BrushControl::mapModeUpdate);
    // Copied now so the brush matches the panel before any change signal arrives.
    mBrush.setSpeedX(mapping->cycleSpeed());
    mBrush.setPeriodX(mapping->cyclePeriod());
    mBrush.setTexMapMode1(mapping->texMapMode());
    connect(mapping, &MappingWidget::mappingUpdated, this, &BrushControl::onMappingUpdated);
    connect(mapping, &MappingWidget::previewUpdated, this, &BrushControl::previewUpdate);
}

void BrushControl::selectBrush(InterfaceTexture *source)
{
    mBrush.setTexture0(source ? source->texture() : QSharedPointer<Texture>());
    // The pointer converts to bool: the action is enabled only while a source is set.
    mClearBrush->setEnabled(source);
    emit selectedBrush(source);
}

void BrushControl::selectTexture(InterfaceTexture *source)
{
    // The source itself is passed, null included, so the brush decides what clearing means.
    mBrush.pickTexture1(source);
    mClearTexture->setEnabled(source);
    emit selectedTexture(source);
}

void BrushControl::setOpacity(int alpha)
{
    // Only the alpha changes; the colour's RGB values are kept.
    QColor colour = mBrush.colour1();
    colour.setAlpha(alpha);
    mBrush.setColor1(colour);
}

void BrushControl::applyMapping()
{
    // The mapping transform needs the texture's image size, so without a texture the old matrix
    // stays.
    if (const QSharedPointer<Texture> texture = mBrush.texture1())
        mBrush.setTexMat1(QMatrix4x4(mMapping->transform(texture->imageSize())));
    // Panel index 0 Repeat, 1 Clamp, 2 Mirror.
    const GLenum wrapModes[] = {GL_REPEAT, GL_CLAMP, GL_MIRRORED_REPEAT};
    // An index outside 0 to 2 leaves the brush's wrap mode as it was.
    if (mMapping->wrapX() >= 0 && mMapping->wrapX() < 3)
        mBrush.setWrapX(wrapModes[mMapping->wrapX()]);
    if (mMapping->wrapY() >= 0 && mMapping->wrapY() < 3)
        mBrush.setWrapY(wrapModes[mMapping->wrapY()]);
}

void BrushControl::prepareBrush()
{
    mBrush.setStartTime(App::instance()->globalTime());
    mBrush.updateDataTime();
    applyMapping();
}

void BrushControl::previewUpdate(bool on)
{
    WorkAreaViewport *view = mWorkArea->viewport();
    // Turning on only sets the work area viewport's callback; turning off clears both it and the
    // output's.
    if (on) {
        if (view)
            view->setPaintCallback(&BrushControl::paintBrushPreview, this);
    } else {
        if (view)
            view->setPaintCallback(nullptr, nullptr);
        if (GraphicsOutput *output = mOutput->output())
            output->setPaintCallback(nullptr, nullptr);
    }
    // Repaints either way, so the preview appears or vanishes at once.
    mWorkArea->updateDisplay();
}

void BrushControl::paintBrushPreview(void *control)
{
    // control is the this registered in previewUpdate.
    auto *self = static_cast<BrushControl *>(control);
    self->prepareBrush();
    BrushPreview::draw(self->mBrush, self->mOutput->viewport());
}

void BrushControl::onMappingUpdated()
{
    applyMapping();
    redrawCurrentTool();
}

void BrushControl::cycleSpeedUpdate(double speed)
{
    mBrush.setSpeedX(speed);
}

void BrushControl::cyclePeriodUpdate(double period)
{
    mBrush.setPeriodX(period);
    redrawCurrentTool();
}

void BrushControl::mapModeUpdate(TexMapMode mode)
{
    mBrush.setTexMapMode1(mode);
    redrawCurrentTool();
}

void BrushControl::redrawCurrentTool()
{
    GraphicsViewport *viewport = mOutput->viewport();
    // Without an output viewport there is no size to rebuild the shape for.
    if (!viewport)
        return;
    // Nothing happens when the current layer has no shape.
    if (const QSharedPointer<Tool> shape = WorkAreaViewport::currentLayerShape())
        shape->redraw(viewport->rect().size());
}
