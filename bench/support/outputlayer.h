#ifndef OUTPUTLAYER_H
#define OUTPUTLAYER_H

#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/shapes/toolquad.h"
#include "shapes/layertreetestapp.h"
#include "textures/texture.h"

#include <QRectF>
#include <QSharedPointer>
#include <QTest>

// The program's output window on the display at a size, with one layer of
// the picture under its root, held by the application (a LayerTreeTestApp)
// as the layer panel holds it. Its OpenGL context is current once ready.
class OutputLayer
{
public:
    OutputLayer(int width, int height)
    {
        mOutput.setGeometry(0, 0, width, height);
        mOutput.show();
        if (!QTest::qWaitForWindowExposed(&mOutput))
            return;
        // The first frame makes the output's context, current from then on:
        // textures made after are made in it, as the program makes them.
        mOutput.renderNow();
        mLayer = QSharedPointer<Layer>::create();
        application().mLayers.append(mLayer);
        mLayer->setParentLayer(qSharedPointerDynamicCast<Layer>(viewport()->rootLayer()));
        mLayer->setLayerIndex(0);
    }
    ~OutputLayer() { application().mLayers.clear(); }
    OutputLayer(const OutputLayer &) = delete;
    OutputLayer &operator=(const OutputLayer &) = delete;

    // False when the window was not shown.
    bool ready() const { return mLayer != nullptr; }
    GraphicsOutput &output() { return mOutput; }
    GraphicsViewport *viewport() const { return mOutput.firstViewport(); }
    Layer &layer() const { return *mLayer; }

    // Cell i of a 4 by 2 grid over the picture, left to right, then top to bottom.
    static QRectF gridCell(int i) { return QRectF(0.25 * (i % 4), 0.5 * (i / 4), 0.25, 0.5); }
    // A quad textured with the texture over the rectangle of the picture
    // (0 to 1), dragged out as the editor's quad tool drags it, on top; the
    // texture as the brush's image (unit 0) or as its texture (unit 1).
    void addQuad(const QSharedPointer<Texture> &texture, const QRectF &rect, int unit = 0)
    {
        Brush brush;
        if (unit == 0)
            brush.setTexture0(texture);
        else
            brush.setTexture1(texture);
        auto quad = QSharedPointer<ToolQuad>::create(brush);
        // A drag from the very corner (0, 0) would not be told from none:
        // it starts a hair's breadth inside, within the first pixel.
        const InputPoint press(viewport(), rect.topLeft() + QPointF(1e-6, 1e-6), true, false, 0);
        const InputPoint drag(viewport(), rect.bottomRight(), true, false, 0);
        const InputPoint release(viewport(), rect.bottomRight(), false, false, 0);
        quad->inputEvent(press, InputPoint());
        quad->inputEvent(drag, press);
        quad->inputEvent(release, drag);
        quad->finishEditing();
        mLayer->addTool(quad.staticCast<Tool>());
    }

private:
    static LayerTreeTestApp &application() { return static_cast<LayerTreeTestApp &>(*App::instance()); }

    GraphicsOutput mOutput;
    QSharedPointer<Layer> mLayer;
};

#endif // OUTPUTLAYER_H
