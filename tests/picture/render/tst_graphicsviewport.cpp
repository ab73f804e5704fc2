/*
 * Drives a real output window and its first viewport through the layer tree test app, and checks
 * rendered pixels against colours worked out on the CPU. Each test builds layers under the
 * viewport's root layer with makeLayer, then renders. frame() reads the composite framebuffer;
 * window() redraws onto the window and reads its back buffer. Sampled pixels are compared with
 * expectedPixel, groupImage or fixed values, allowing one step per channel. init makes a fresh
 * output for each test, and cleanup drops the layers while that output still exists. Several tests
 * count the viewport's compositions to check that it composes and draws only after a change, and
 * not while held.
 */
#include "app/app.h"
#include "gl/savedimage.h"
#include "shapes/layertreetestapp.h"
#include "testenvironment.h"

#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/tool.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// A rectangle of one opaque colour.
class RectShape : public Tool
{
    Q_OBJECT

public:
    RectShape(const QRectF &rect, const QColor &colour)
    {
        setPrimitive(GL_QUADS);
        // The corners go round the rectangle in order, so the quad's edges never cross each other.
        for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
            appendVertex(corner, QPointF(), QPointF());
        setVertexCount(4);
        // The triangle count is set by hand, because one quad counts as two triangles.
        mTriangleCount = 2;
        mBrush.setColor1(colour);
        finishEditing();
    }
};

// A layer that has no image to show, so it writes nothing when composited.
class ImagelessLayer : public Layer
{
    Q_OBJECT

public:
    // Returning no buffer is what makes this layer add nothing;
    // layerDrawingNothingKeepsLayersBelow checks that the layers behind it still show.
    LayerBuffer *buffer() override { return nullptr; }
};

namespace {

// The static_cast holds only because the test main at the end is built with LayerTreeTestApp as
// the application. The tests use it to reach mLayers, the current layer, the selected mask and
// control input.
LayerTreeTestApp *app()
{
    return static_cast<LayerTreeTestApp *>(App::instance());
}

const QSize PictureSize(640, 480);
// Rectangles and sample points are fractions of the picture, 0 to 1 on both axes, and are scaled
// by the image size when pixels are read.
const QRectF Whole(0, 0, 1, 1);
const QRectF LeftHalf(0, 0, 0.5, 1);
const QRectF TopHalf(0, 0, 1, 0.5);
// Alpha is 0, so a cleared picture keeps this RGB but reads as transparent. Every expected colour
// starts from this RGB with alpha 0.
const QColor Background(40, 80, 120, 0);

// One layer of a scene and what the test does to it.
struct LayerSetup
{
    QRectF rect;
    QColor colour;
    // A higher index lies further back; expectedPixel blends in descending index order.
    int index = 0;
    bool enabled = true;
    double opacity = 1.0;
    // Grey level of a mask over the whole picture; 255 keeps the default
    // mask unless drawnMask, -1 leaves the mask without shapes.
    int maskGrey = 255;
    // Kept as an int so brace-initialised rows can leave it out. expectedPixel models
    // LayerModeBlend, and it treats every other mode as Add.
    int mode = LayerModeBlend;
    // The mask is a shape drawn in its grey, even in white.
    bool drawnMask = false;
};

using Scene = QVector<LayerSetup>;

struct Colour
{
    // Channels are doubles in 0..1 and are clamped only when converted to bytes.
    double r, g, b, a;
};

// The picture at one point, blended back to front in modes Blend and Add.
QRgb expectedPixel(Scene scene, const QPointF &point)
{
    // A higher index is further back, so sorting by descending index blends the back layer first.
    // stable_sort keeps equal indices in scene order.
    std::stable_sort(scene.begin(), scene.end(),
                     [](const LayerSetup &a, const LayerSetup &b) { return a.index > b.index; });
    // The walk starts from the cleared composite: the background's RGB with alpha 0.
    Colour out = {Background.redF(), Background.greenF(), Background.blueF(), 0};
    for (const LayerSetup &layer : qAsConst(scene)) {
        // A layer is skipped when it is disabled, does not cover the point, has a mask without
        // shapes (grey -1) or has opacity 0. Such a layer leaves out unchanged.
        if (!layer.enabled || !layer.rect.contains(point) || layer.maskGrey < 0 || layer.opacity == 0)
            continue;
        // The mask grey scales the colour but not the source alpha. Grey 128 turns red (1, 0, 0)
        // into about (0.502, 0, 0) with source alpha 1.
        const double m = layer.maskGrey / 255.0;
        const Colour s = {layer.colour.redF() * m, layer.colour.greenF() * m, layer.colour.blueF() * m, 1};
        const double k = layer.opacity;
        if (layer.mode == LayerModeBlend) {
            // Blend mixes linearly by opacity, and alpha moves toward 1 by k. The background's
            // alpha 0 under a layer at 0.4 becomes 0.4.
            out = {out.r * (1 - k) + s.r * k, out.g * (1 - k) + s.g * k, out.b * (1 - k) + s.b * k,
                   out.a * (1 - k) + k};
        } else {
            // Add: the base darkened by the mask as well.
            auto add = [&](double base, double blend) { return std::min(base * m + blend, 1.0); };
            // Example, the row "front adds at 0.5" at (0.75, 0.25) over opaque red: m = 200/255 ≈
            // 0.784 and s = (0, 0, 0.784). Red becomes 0.5 + 0.5 × min(1 × 0.784, 1) ≈ 0.892,
            // which is 227. Blue becomes 0.5 × 0.784 ≈ 0.392, which is 100. Alpha is min(0.5 + 2 ×
            // 0.5, 1) = 1.
            out = {out.r * (1 - k) + add(out.r, s.r) * k, out.g * (1 - k) + add(out.g, s.g) * k,
                   out.b * (1 - k) + add(out.b, s.b) * k, std::min(out.a * (1 - k) + (out.a + 1) * k, 1.0)};
        }
    }
    // Clamped and rounded to 0..255, the precision the RGBA8888 readback holds.
    auto byte = [](double v) { return qRound(std::clamp(v, 0.0, 1.0) * 255); };
    return qRgba(byte(out.r), byte(out.g), byte(out.b), byte(out.a));
}

// One step of mode Blend under a white mask, on all four channels.
Colour blendOver(const Colour &below, const QColor &colour, double opacity)
{
    // The colour's own alpha is folded into the opacity, and the alpha channel moves toward
    // colour.alphaF() rather than toward 1. For an opaque colour this is the same step as
    // expectedPixel's Blend.
    const double k = colour.alphaF() * opacity;
    return {below.r * (1 - k) + colour.redF() * k, below.g * (1 - k) + colour.greenF() * k,
            below.b * (1 - k) + colour.blueF() * k, below.a * (1 - k) + colour.alphaF() * k};
}

// Stored as the images store it: eight bits a channel.
QColor quantised(const Colour &c)
{
    // Rounded the same way as expectedPixel's byte, so both models quantise alike.
    auto byte = [](double v) { return qRound(std::clamp(v, 0.0, 1.0) * 255); };
    return QColor(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// The background as the cleared composite holds it: its RGB with alpha 0.
const Colour ClearedBackground = {Background.redF(), Background.greenF(), Background.blueF(), 0};

// A child of a group: its colour over part of the picture and its opacity.
struct ChildSetup
{
    QRectF rect;
    QColor colour;
    double opacity = 1.0;
    bool enabled = true;
};

// The group's image at a point: its shown children, back to front, over
// transparent black, its colours then divided by its alpha; where the group
// has a shape of its own (white), the children show, elsewhere the image
// takes the background's colour and alpha 0.
QColor groupImage(const QList<ChildSetup> &children, const QList<double> &scales, const QRectF &own,
                  const QPointF &point)
{
    // Children are listed back first, because the tests give child i the index size - 1 - i.
    // Iterating forwards therefore blends back to front over transparent black.
    Colour image = {0, 0, 0, 0};
    for (int i = 0; i < children.size(); ++i) {
        const ChildSetup &child = children.at(i);
        // Each child's opacity is multiplied by its scale. Most tests pass all 1s; the crossfade
        // passes 1 - mix and mix.
        if (child.enabled && child.rect.contains(point))
            image = blendOver(image, child.colour, child.opacity * scales.at(i));
    }
    // The value is quantised before dividing, so the division works on the 8-bit values an image
    // would hold. Example: one red child at 0.5 gives (0.5, 0, 0, 0.5), which becomes (128, 0, 0,
    // 128) and then divides to (1, 0, 0, 0.502).
    const QColor weighted = quantised(image);
    image = {weighted.redF(), weighted.greenF(), weighted.blueF(), weighted.alphaF()};
    // At alpha 0 the division is skipped and transparent black stays as it is.
    if (image.a > 0)
        image = {image.r / image.a, image.g / image.a, image.b / image.a, image.a};
    // Outside a non-empty own shape the alpha becomes 0. blendOver then leaves whatever is below
    // unchanged there, whatever the RGB.
    if (!own.isEmpty() && !own.contains(point))
        image = {image.r * ClearedBackground.r, image.g * ClearedBackground.g, image.b * ClearedBackground.b, 0};
    return quantised(image);
}

bool closeColour(QRgb a, QRgb b)
{
    // One step per channel absorbs rounding differences between OpenGL's blending and the double
    // arithmetic here.
    return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1 && qAbs(qBlue(a) - qBlue(b)) <= 1
        && qAbs(qAlpha(a) - qAlpha(b)) <= 1;
}

QString text(QRgb c)
{
    // Prints as "(r, g, b, a)" for failure messages.
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

QOpenGLFunctions_2_1 *functions()
{
    // This uses whichever context is current. Every caller first runs renderNow, or comes after a
    // frame() call.
    auto *f = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_2_1>();
    f->initializeOpenGLFunctions();
    return f;
}

// A framebuffer's pixels, top row first, as stored.
QImage readFramebuffer(QOpenGLFramebufferObject *framebuffer)
{
    // RGBA8888 matches the GL_RGBA / GL_UNSIGNED_BYTE byte order glReadPixels writes into bits().
    QImage image(framebuffer->size(), QImage::Format_RGBA8888);
    // The framebuffer is bound so that glReadPixels reads it and not whatever was bound before.
    framebuffer->bind();
    functions()->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    framebuffer->release();
    // OpenGL returns the bottom row first; mirrored() flips the image vertically, so row 0 is the
    // top.
    return image.mirrored();
}

// These are the centres of the four quadrants, each a quarter away from the half-picture edges of
// LeftHalf and TopHalf. On 640×480, (0.25, 0.75) is pixel (160, 360).
const QList<QPointF> SamplePoints = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

} // namespace

// Needed so QTest data columns can hold these types and QFETCH can read them back.
Q_DECLARE_METATYPE(LayerSetup)
Q_DECLARE_METATYPE(ChildSetup)
Q_DECLARE_METATYPE(QList<ChildSetup>)

// The viewport on a real output window under Xvfb: the layer tree composed
// back to front under masks and opacities, the mask view, the control paths
// and the pointer cross.
class TestGraphicsViewport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void composesLayersBackToFront_data();
    void composesLayersBackToFront();
    void backgroundTexelGivesTheClearedPicture_data();
    void backgroundTexelGivesTheClearedPicture();
    void layerDrawingNothingKeepsLayersBelow();
    void noEnabledLayerShowsBackground();
    void controlPaths_data();
    void controlPaths();
    void nestedControlPathFindsDepthFirst();
    void groupComposesItsChildren_data();
    void groupComposesItsChildren();
    void groupRecomposesWhenAChildChanges_data();
    void groupRecomposesWhenAChildChanges();
    void crossfadeBetweenChildrenShows_data();
    void crossfadeBetweenChildrenShows();
    void selectedMaskShowsAlone();
    void screenshotOfLayersIsUpright();
    void cursorCross_data();
    void cursorCross();
    void composesOnlyWhenSomethingChanged_data();
    void composesOnlyWhenSomethingChanged();
    void drawsOnTheWindowOnlyWhenItChanges_data();
    void drawsOnTheWindowOnlyWhenItChanges();
    void windowShowsThePicturePixelForPixel_data();
    void windowShowsThePicturePixelForPixel();
    void heldPictureStaysUntilTheHoldEnds_data();
    void heldPictureStaysUntilTheHoldEnds();

private:
    // Creates a layer of type T and adds it to the app's layer list. It then parents the layer, to
    // the viewport's root unless a parent is given, and sets its index.
    template<typename T = Layer>
    QSharedPointer<T> makeLayer(const QString &name, int index, const QSharedPointer<Layer> &parent = {});
    // Adds one RectShape and applies enabled, opacity and mode. The setup's mask fields are left
    // to makeScene.
    QSharedPointer<Layer> makeLayer(const LayerSetup &setup, const QString &name);
    // The scene's layers with their masks, updated once.
    void makeScene(const Scene &scene);
    // Returns null when the layer's mask is missing or is not a LayerBase. Default masks appear
    // only after the first frame.
    LayerBase *maskOf(const QSharedPointer<Layer> &layer) const;
    QImage frame();
    // The frame drawn on the window again without the swap, read from the
    // window's back buffer.
    QImage window();

    // Made in init and deleted in cleanup, so each test gets a fresh window. mViewport comes from
    // it in init and is not deleted separately.
    GraphicsOutput *mOutput = nullptr;
    GraphicsViewport *mViewport = nullptr;
};

void TestGraphicsViewport::init()
{
    mOutput = new GraphicsOutput();
    mOutput->setBackgroundColour(Background);
    mOutput->resize(PictureSize);
    mOutput->show();
    // Rendering needs an exposed window; the first renderNow after exposure makes the first
    // viewport available.
    QVERIFY(QTest::qWaitForWindowExposed(mOutput));
    mOutput->renderNow();
    mViewport = mOutput->firstViewport();
    // Tests map picture fractions to pixels of PictureSize, so the viewport must match the window
    // size exactly.
    QCOMPARE(mViewport->rect().size(), PictureSize);
}

void TestGraphicsViewport::cleanup()
{
    // The app's selected mask and current layer are cleared before the layers are dropped, so the
    // app keeps no references to them.
    app()->setSelectedLayerMask({});
    app()->setCurrentLayer({});
    // Layer images go with the layers and need the output's context.
    mOutput->renderNow();
    // The layers are dropped after the render and before the output is deleted.
    app()->mLayers.clear();
    delete mOutput;
    mOutput = nullptr;
}

template<typename T>
QSharedPointer<T> TestGraphicsViewport::makeLayer(const QString &name, int index, const QSharedPointer<Layer> &parent)
{
    auto layer = QSharedPointer<T>::create();
    layer->setObjectName(name);
    app()->mLayers.append(layer);
    // An empty parent means the viewport's root layer.
    layer->setParentLayer(parent ? parent : qSharedPointerDynamicCast<Layer>(mViewport->rootLayer()));
    layer->setLayerIndex(index);
    return layer;
}

QSharedPointer<Layer> TestGraphicsViewport::makeLayer(const LayerSetup &setup, const QString &name)
{
    // Layers are named "Layer 1", "Layer 2" and so on, in scene order; the control paths address
    // these names.
    QSharedPointer<Layer> layer = makeLayer(name, setup.index);
    layer->addTool(QSharedPointer<Tool>(new RectShape(setup.rect, setup.colour)));
    layer->setEnabled(setup.enabled);
    layer->setOpacity(setup.opacity);
    layer->setLayerMode(LayerMode(setup.mode));
    return layer;
}

LayerBase *TestGraphicsViewport::maskOf(const QSharedPointer<Layer> &layer) const
{
    // The mask is cast to LayerBase so the tests can clear it and add shapes to it.
    return dynamic_cast<LayerBase *>(layer->mask().data());
}

QImage TestGraphicsViewport::frame()
{
    // Renders one tick, then reads the composite framebuffer rather than the window, so the pixels
    // keep their alpha.
    mOutput->renderNow();
    return readFramebuffer(mViewport->compositeFramebuffer());
}

QImage TestGraphicsViewport::window()
{
    mOutput->renderNow();
    // update(0) and render(0, true) force a draw at time 0 even when nothing changed. A false
    // return gives a null image, which callers check.
    mViewport->update(0);
    if (!mViewport->render(0, true))
        return QImage();
    QImage window(PictureSize, QImage::Format_RGBA8888);
    // Binding the default framebuffer makes glReadPixels read the window's own buffer.
    QOpenGLFramebufferObject::bindDefault();
    functions()->glReadPixels(0, 0, window.width(), window.height(), GL_RGBA, GL_UNSIGNED_BYTE, window.bits());
    return window.mirrored();
}

void TestGraphicsViewport::composesLayersBackToFront_data()
{
    QTest::addColumn<Scene>("scene");
    // Brace order is rect, colour, index, so back (index 2) lies behind middle (1), which lies
    // behind front (0).
    const LayerSetup back = {Whole, Qt::red, 2};
    const LayerSetup middle = {LeftHalf, Qt::green, 1};
    const LayerSetup front = {TopHalf, Qt::blue, 0};
    // Copies a setup, applies one change and returns the copy, so each row differs from the base
    // scene in a single field.
    auto with = [](LayerSetup setup, auto change) {
        change(setup);
        return setup;
    };
    QTest::newRow("back to front") << Scene{back, middle, front};
    // Four layers blend as two pairs, each in one pass.
    LayerSetup behind = {QRectF(0.5, 0, 0.5, 1), QColor(200, 100, 50), 3};
    behind.opacity = 0.5;
    behind.mode = LayerModeAdd;
    QTest::newRow("a fourth adding at 0.5 behind") << Scene{back, middle, front, behind};
    QTest::newRow("middle disabled") << Scene{back, with(middle, [](LayerSetup &s) { s.enabled = false; }), front};
    QTest::newRow("back disabled") << Scene{with(back, [](LayerSetup &s) { s.enabled = false; }), middle, front};
    QTest::newRow("front at 0.4") << Scene{back, middle, with(front, [](LayerSetup &s) { s.opacity = 0.4; })};
    // Index 3 puts blue behind red, which covers the whole picture. Only red and the left green
    // can show.
    QTest::newRow("front moved to the back") << Scene{back, middle, with(front, [](LayerSetup &s) { s.index = 3; })};
    QTest::newRow("grey mask on the middle")
        << Scene{back, with(middle, [](LayerSetup &s) { s.maskGrey = 128; }), front};
    // maskGrey -1 leaves the mask empty, so the middle layer shows nowhere.
    QTest::newRow("middle mask without shapes")
        << Scene{back, with(middle, [](LayerSetup &s) { s.maskGrey = -1; }), front};
    QTest::newRow("front adds at 0.5") << Scene{back, middle, with(front, [](LayerSetup &s) {
                                                    s.mode = LayerModeAdd;
                                                    s.opacity = 0.5;
                                                    s.maskGrey = 200;
                                                })};
    // A default mask is not read; a white one drawn over everything is: both give the same picture.
    for (bool drawn : {false, true}) {
        // Each of the two rows below is added twice, once with each mask, under different names.
        const char *mask = drawn ? "a drawn white mask" : "the default mask";
        QTest::addRow("front at 0.6 under %s", mask) << Scene{back, middle, with(front, [&](LayerSetup &s) {
                                                                  s.opacity = 0.6;
                                                                  s.drawnMask = drawn;
                                                              })};
        QTest::addRow("middle adds at 0.7 under %s", mask) << Scene{back,
                                                                    with(middle,
                                                                         [&](LayerSetup &s) {
                                                                             s.mode = LayerModeAdd;
                                                                             s.opacity = 0.7;
                                                                             s.drawnMask = drawn;
                                                                         }),
                                                                    front};
    }
}

void TestGraphicsViewport::makeScene(const Scene &scene)
{
    QList<QSharedPointer<Layer>> layers;
    // Layers are created in scene order and named after their position.
    for (int i = 0; i < scene.size(); ++i)
        layers.append(makeLayer(scene.at(i), QStringLiteral("Layer %1").arg(i + 1)));
    // The first update gives every layer its default mask; then the scene's own.
    frame();
    for (int i = 0; i < scene.size(); ++i) {
        // The default mask is kept unless the grey differs from 255 or drawnMask asks for a drawn
        // one.
        if (scene.at(i).maskGrey == 255 && !scene.at(i).drawnMask)
            continue;
        LayerBase *mask = maskOf(layers.at(i));
        QVERIFY(mask);
        // The default mask's shapes are removed before the scene's mask is added. With grey -1
        // nothing is added, and the mask stays empty.
        mask->clear(false);
        if (scene.at(i).maskGrey >= 0) {
            const int grey = scene.at(i).maskGrey;
            // The grey becomes one rectangle over the whole picture, in grey grey grey.
            mask->addTool(QSharedPointer<Tool>(new RectShape(Whole, QColor(grey, grey, grey))));
        }
    }
}

void TestGraphicsViewport::composesLayersBackToFront()
{
    QFETCH(Scene, scene);
    makeScene(scene);
    // Two frames: the picture must not depend on what the last frame left.
    frame();
    const QImage image = frame();
    for (const QPointF &point : SamplePoints) {
        // The fractions are scaled to pixel coordinates, truncated toward zero.
        const QRgb actual = image.pixel(int(point.x() * image.width()), int(point.y() * image.height()));
        const QRgb expected = expectedPixel(scene, point);
        QVERIFY2(closeColour(actual, expected),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(point.x())
                                .arg(point.y())
                                .arg(text(actual), text(expected))));
    }
}

void TestGraphicsViewport::backgroundTexelGivesTheClearedPicture_data()
{
    // Reuses every scene of composesLayersBackToFront.
    composesLayersBackToFront_data();
}

// The viewport's first layer blends over a single texel of the background:
// the picture is, in every pixel, the one composed over a picture cleared
// to the background.
void TestGraphicsViewport::backgroundTexelGivesTheClearedPicture()
{
    QFETCH(Scene, scene);
    makeScene(scene);
    frame();
    const QImage picture = frame();

    // Two framebuffers without extra attachments serve as source and target. The first is cleared
    // to the background's full RGBA, including alpha 0.
    QOpenGLFramebufferObject first(PictureSize, QOpenGLFramebufferObject::NoAttachment);
    QOpenGLFramebufferObject second(PictureSize, QOpenGLFramebufferObject::NoAttachment);
    QVERIFY(first.bind());
    functions()->glViewport(0, 0, PictureSize.width(), PictureSize.height());
    functions()->glClearColor(Background.redF(), Background.greenF(), Background.blueF(), Background.alphaF());
    functions()->glClear(GL_COLOR_BUFFER_BIT);
    first.release();
    // The root layer is rendered directly here, not through the viewport, so the projection and
    // the disabled blending are set first.
    GraphicsViewport::loadProjection(functions());
    functions()->glDisable(GL_BLEND);
    QOpenGLFramebufferObject *source = &first;
    QOpenGLFramebufferObject *target = &second;
    // render receives pointers to the two framebuffer pointers and may swap them. The result is
    // read from whatever source points to afterwards.
    QVERIFY(qSharedPointerDynamicCast<Layer>(mViewport->rootLayer())->render(mViewport, 0, &source, &target));
    // The comparison is byte for byte, with no tolerance.
    QVERIFY(readFramebuffer(source) == picture);
}

void TestGraphicsViewport::layerDrawingNothingKeepsLayersBelow()
{
    // Green at index 3 is fully covered by red at index 2; the imageless layer at index 1 lies in
    // front of both.
    makeLayer({LeftHalf, Qt::green, 3}, "Behind");
    makeLayer({Whole, Qt::red, 2}, "Back");
    makeLayer<ImagelessLayer>("Imageless", 1);
    // Three frames, so a result that held only on the first frame would fail.
    for (int i = 0; i < 3; ++i) {
        const QImage image = frame();
        // (100, 100) lies in the left half, where green would show if red were lost; (500, 400)
        // lies in the right half.
        QCOMPARE(image.pixel(100, 100), qRgba(255, 0, 0, 255));
        QCOMPARE(image.pixel(500, 400), qRgba(255, 0, 0, 255));
    }
}

void TestGraphicsViewport::noEnabledLayerShowsBackground()
{
    // The fourth brace field is enabled, here false.
    makeLayer({Whole, Qt::red, 0, false}, "Off");
    const QImage image = frame();
    // The full RGBA is compared, so the background's alpha 0 must survive.
    QCOMPARE(image.pixel(320, 240), Background.rgba());
    QCOMPARE(image.pixel(0, 0), Background.rgba());
}

void TestGraphicsViewport::controlPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QRgb>("expected");
    const QRgb red = qRgba(255, 0, 0, 255);
    // Worked example at opacity 0.5 over the background: red = 40 × 0.5 + 255 × 0.5 = 147.5, which
    // is 148. Green and blue halve to 40 and 60. Alpha is 0.5 × 255, which rounds to 128.
    QTest::newRow("opacity") << "/layers/Layer 1/opacity" << QVariantList{0.5} << qRgba(148, 40, 60, 128);
    // At 0.25, red = 40 × 0.75 + 255 × 0.25 ≈ 94, green 60, blue 90 and alpha 64. The float is
    // expected to act like the double.
    QTest::newRow("opacity as float") << "/layers/Layer 1/opacity" << QVariantList{0.25f} << qRgba(94, 60, 90, 64);
    // Both rows expect the background: false and 0.0 are each expected to disable the layer.
    QTest::newRow("disabled") << "/layers/Layer 1/enabled" << QVariantList{false} << Background.rgba();
    QTest::newRow("disabled by 0") << "/layers/Layer 1/enabled" << QVariantList{0.0} << Background.rgba();
    // The rows from here on expect the picture to stay opaque red. They cover a non-zero number
    // for enabled, a path without a property, two values, a bare opacity-scale, the root's opacity
    // and an unknown layer.
    QTest::newRow("enabled by 0.5") << "/layers/Layer 1/enabled" << QVariantList{0.5} << red;
    QTest::newRow("layer alone") << "/layers/Layer 1" << QVariantList{0.5} << red;
    QTest::newRow("two values") << "/layers/Layer 1/opacity" << QVariantList{0.5, 0.5} << red;
    QTest::newRow("opacity scale") << "/layers/Layer 1/opacity-scale" << QVariantList{0.2} << red;
    QTest::newRow("root opacity") << "/layers/opacity" << QVariantList{0.5} << red;
    QTest::newRow("unknown layer") << "/layers/Layer 9/opacity" << QVariantList{0.5} << red;
}

void TestGraphicsViewport::controlPaths()
{
    QFETCH(QString, path);
    QFETCH(QVariantList, values);
    QFETCH(QRgb, expected);
    makeLayer({Whole, Qt::red, 0}, "Layer 1");
    // Red is checked before the input, so any change afterwards comes from the control path.
    QCOMPARE(frame().pixel(320, 240), qRgba(255, 0, 0, 255));
    app()->controlInput(path, values);
    const QRgb actual = frame().pixel(320, 240);
    QVERIFY2(closeColour(actual, expected), qPrintable(text(actual) + ", expected " + text(expected)));
}

void TestGraphicsViewport::nestedControlPathFindsDepthFirst()
{
    // Two layers share the name "Layer 1", one inside Group and one at the top level. The path
    // through Group must reach only the inner one.
    const QSharedPointer<Layer> group = makeLayer("Group", 0);
    const QSharedPointer<Layer> inner = makeLayer("Layer 1", 0, group);
    const QSharedPointer<Layer> outer = makeLayer("Layer 1", 1);
    app()->controlInput("/layers/Group/Layer 1/enabled", QVariantList{false});
    QVERIFY(!inner->isEnabled());
    QVERIFY(outer->isEnabled());
    QVERIFY(group->isEnabled());
    // The window finds the layers below its viewport by identity.
    QCOMPARE(mOutput->findLayer(inner->uuid()), inner.staticCast<InterfaceLayer>());
    // A fresh random uuid must find nothing.
    QVERIFY(!mOutput->findLayer(QUuid::createUuid()));
}

void TestGraphicsViewport::groupComposesItsChildren_data()
{
    QTest::addColumn<QList<ChildSetup>>("children");
    QTest::addColumn<double>("groupOpacity");
    QTest::addColumn<bool>("groupEnabled");
    QTest::addColumn<QRectF>("ownShape");
    const ChildSetup back = {Whole, Qt::red};
    const ChildSetup front = {LeftHalf, Qt::blue};
    // A default QRectF is empty, which means the group has no shape of its own.
    const QRectF none;
    QTest::newRow("children back to front") << QList<ChildSetup>{back, front} << 1.0 << true << none;
    QTest::newRow("group at 0.5") << QList<ChildSetup>{back, front} << 0.5 << true << none;
    QTest::newRow("front child at 0.4") << QList<ChildSetup>{back, {LeftHalf, Qt::blue, 0.4}} << 1.0 << true << none;
    QTest::newRow("back child disabled") << QList<ChildSetup>{{Whole, Qt::red, 1.0, false}, front} << 1.0 << true
                                         << none;
    QTest::newRow("group disabled") << QList<ChildSetup>{back, front} << 1.0 << false << none;
    QTest::newRow("one child over half") << QList<ChildSetup>{front} << 0.6 << true << none;
    QTest::newRow("own shape cuts the group") << QList<ChildSetup>{back, front} << 1.0 << true << TopHalf;
}

void TestGraphicsViewport::groupComposesItsChildren()
{
    QFETCH(QList<ChildSetup>, children);
    QFETCH(double, groupOpacity);
    QFETCH(bool, groupEnabled);
    QFETCH(QRectF, ownShape);
    // Opaque green fills the picture under the group, so the group's alpha and opacity show in the
    // result.
    const QColor below(0, 255, 0);
    makeLayer({Whole, below, 1}, "Below");
    const QSharedPointer<Layer> group = makeLayer("Group", 0);
    group->setOpacity(groupOpacity);
    group->setEnabled(groupEnabled);
    // An own shape is added only for the row that has one; it is drawn white.
    if (!ownShape.isEmpty())
        group->addTool(QSharedPointer<Tool>(new RectShape(ownShape, Qt::white)));
    for (int i = 0; i < children.size(); ++i) {
        const ChildSetup &setup = children.at(i);
        const QSharedPointer<Layer> child =
            makeLayer(QStringLiteral("Child %1").arg(i + 1), children.size() - 1 - i, group);
        child->addTool(QSharedPointer<Tool>(new RectShape(setup.rect, setup.colour)));
        child->setOpacity(setup.opacity);
        child->setEnabled(setup.enabled);
    }
    frame();
    const QImage image = frame();
    // All scales are 1: no crossfade here.
    const QList<double> scales = QVector<double>(children.size(), 1.0).toList();
    for (const QPointF &point : SamplePoints) {
        // The expectation is opaque green, with the group's image blended over it at the group's
        // opacity. For "group at 0.5" at (0.25, 0.25) the image is blue, which gives (0, 128, 128,
        // 255). A disabled group leaves green.
        Colour expected = {below.redF(), below.greenF(), below.blueF(), 1};
        if (groupEnabled)
            expected = blendOver(expected, groupImage(children, scales, ownShape, point), groupOpacity);
        const QRgb actual = image.pixel(int(point.x() * image.width()), int(point.y() * image.height()));
        QVERIFY2(closeColour(actual, quantised(expected).rgba()),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(point.x())
                                .arg(point.y())
                                .arg(text(actual), text(quantised(expected).rgba()))));
    }
}

void TestGraphicsViewport::groupRecomposesWhenAChildChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("nothing") << "" << qRgba(255, 0, 0, 255);
    // Half the red over the black below; the group's alpha of one half counts half.
    QTest::newRow("child opacity") << "opacity" << qRgba(128, 0, 0, 191);
    // A disabled child leaves the black below; Lighten red over transparent stays red; a blue
    // shape over the red covers it.
    QTest::newRow("child disabled") << "disabled" << qRgba(0, 0, 0, 255);
    QTest::newRow("child mode") << "mode" << qRgba(255, 0, 0, 255);
    QTest::newRow("shape added to the child") << "shape" << qRgba(0, 0, 255, 255);
}

void TestGraphicsViewport::groupRecomposesWhenAChildChanges()
{
    QFETCH(QString, change);
    QFETCH(QRgb, expected);
    makeLayer({Whole, Qt::black, 1}, "Below");
    const QSharedPointer<Layer> group = makeLayer("Group", 0);
    const QSharedPointer<Layer> child = makeLayer("Child", 0, group);
    child->addTool(QSharedPointer<Tool>(new RectShape(Whole, Qt::red)));
    frame();
    QCOMPARE(frame().pixel(320, 240), qRgba(255, 0, 0, 255));
    // endRedraw and one more frame come before the count, so the count starts from a settled
    // viewport.
    app()->endRedraw();
    frame();
    const int compositions = mViewport->compositions();
    if (change == "opacity")
        child->setOpacity(128 / 255.0);
    else if (change == "disabled")
        child->setEnabled(false);
    else if (change == "mode")
        child->setLayerMode(LayerModeLighten);
    else if (change == "shape")
        child->addTool(QSharedPointer<Tool>(new RectShape(Whole, Qt::blue)));
    const QRgb actual = frame().pixel(320, 240);
    QVERIFY2(closeColour(actual, expected), qPrintable(text(actual) + ", expected " + text(expected)));
    // Any change must cost exactly one composition; no change costs none.
    QCOMPARE(mViewport->compositions(), compositions + (change.isEmpty() ? 0 : 1));
}

void TestGraphicsViewport::crossfadeBetweenChildrenShows_data()
{
    QTest::addColumn<double>("mix");
    QTest::addColumn<bool>("fadingInEnabled");
    QTest::newRow("a quarter in") << 0.25 << true;
    QTest::newRow("half way") << 0.5 << true;
    QTest::newRow("nearly done") << 0.9 << true;
    QTest::newRow("at the start") << 0.0 << true;
    QTest::newRow("fading-in child disabled") << 0.5 << false;
}

void TestGraphicsViewport::crossfadeBetweenChildrenShows()
{
    QFETCH(double, mix);
    QFETCH(bool, fadingInEnabled);
    makeLayer({Whole, Qt::black, 1}, "Below");
    const QSharedPointer<Layer> group = makeLayer("Group", 0);
    // A fade of 10 s from the first live child to the second, stopped in
    // time: no tick moves the global time here.
    QTemporaryDir folder;
    // The fade is loaded from a temporary INI record keyed to the group's uuid, as loadSettings
    // reads it.
    QSettings record(folder.filePath("fade.ini"), QSettings::IniFormat);
    record.setValue("uuid", group->uuid());
    record.setValue("speed", 0.9);
    record.setValue("layer1", 0);
    record.setValue("layer2", 1);
    record.setValue("mix", mix);
    // The global time never moves, so the mix stays where the record sets it.
    group->loadSettings(&record, 0);
    // The record has no mask of its own: the group shows wherever a white one lets it.
    maskOf(group)->addTool(QSharedPointer<Tool>(new RectShape(Whole, Qt::white)));
    // Three opaque children fill the picture; the second one may be disabled.
    const QList<ChildSetup> children = {{Whole, Qt::red}, {Whole, Qt::blue, 1.0, fadingInEnabled}, {Whole, Qt::green}};
    for (int i = 0; i < children.size(); ++i) {
        // Index 2 - i puts the first child at the back.
        const QSharedPointer<Layer> child = makeLayer(QStringLiteral("Child %1").arg(i + 1), 2 - i, group);
        child->addTool(QSharedPointer<Tool>(new RectShape(Whole, children.at(i).colour)));
        child->setEnabled(children.at(i).enabled);
    }
    frame();
    const QImage image = frame();
    // The third child is not part of this fade and does not show.
    const QList<ChildSetup> fading = children.mid(0, 2);
    // Example at mix 0.5: red then blue at 0.5 gives (0.25, 0, 0.5, 0.75). This quantises to (64,
    // 0, 128, 191) and divides to (85, 0, 171, 191). Over black it gives about (64, 0, 128, 207).
    // With the blue child disabled, red alone gives (128, 0, 0, 191).
    const QList<double> scales = {1.0 - mix, mix};
    // Every child covers the whole picture, so any point will do; the centre is used.
    const Colour expected = blendOver({0, 0, 0, 1}, groupImage(fading, scales, QRectF(), {0.5, 0.5}), 1.0);
    const QRgb actual = image.pixel(320, 240);
    QVERIFY2(closeColour(actual, quantised(expected).rgba()),
             qPrintable(text(actual) + ", expected " + text(quantised(expected).rgba())));
}

void TestGraphicsViewport::selectedMaskShowsAlone()
{
    const QSharedPointer<Layer> layer = makeLayer({Whole, Qt::red, 0}, "Layer 1");
    frame();
    LayerBase *mask = maskOf(layer);
    QVERIFY(mask);
    mask->clear(false);
    mask->addTool(QSharedPointer<Tool>(new RectShape(LeftHalf, Qt::white)));

    // Selecting the mask makes the frame show the mask instead of the layers.
    app()->setSelectedLayerMask(layer->mask());
    QImage image = frame();
    // Where the white left-half shape lies, the frame reads opaque white.
    QCOMPARE(image.pixel(100, 240), qRgba(255, 255, 255, 255));
    // Where the mask has no shape: its cleared image, the background with alpha 0.
    QCOMPARE(image.pixel(500, 240), Background.rgba());

    // A mask without any image leaves the cleared picture, not an old frame.
    const QSharedPointer<LayerBase> unused = QSharedPointer<LayerBase>::create();
    app()->setSelectedLayerMask(unused);
    image = frame();
    QCOMPARE(image.pixel(100, 240), qRgba(0, 0, 0, 0));

    // Clearing the selection must bring back the layers: red on the left, and the background where
    // the right half is bare.
    app()->setSelectedLayerMask({});
    image = frame();
    QCOMPARE(image.pixel(100, 240), qRgba(255, 0, 0, 255));
    QCOMPARE(image.pixel(500, 240), Background.rgba());
}

void TestGraphicsViewport::screenshotOfLayersIsUpright()
{
    // The program's own polygons, as the default masks have them.
    auto polygon = [](const QRectF &rect, const QColor &colour) -> QSharedPointer<Tool> {
        QSharedPointer<ToolPolygon> shape =
            LayerBase::createTool(QStringLiteral("ToolPolygon")).objectCast<ToolPolygon>();
        shape->brush().setColor1(colour);
        for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
            shape->addPoint(corner);
        shape->rebuild();
        shape->finishEditing();
        return shape;
    };
    // Checks that the factory knows the name before the lambda casts its result.
    QVERIFY(LayerBase::createTool(QStringLiteral("ToolPolygon")));
    makeLayer("Back", 1)->addTool(polygon(Whole, Qt::red));
    makeLayer("Front", 0)->addTool(polygon(TopHalf, Qt::blue));
    frame();
    QTemporaryDir folder;
    const QString path = folder.filePath("picture.png");
    // The saved file is reloaded from disk, so the check covers what was written, not the
    // framebuffer.
    QVERIFY(savedImage(mOutput, path));
    const QImage image(path);
    QCOMPARE(image.size(), PictureSize);
    // Rows 10 and 230 lie in the top half under the blue front; rows 250 and 470 lie in the bottom
    // half under red. An upside-down file would swap them.
    QCOMPARE(image.pixel(320, 10), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(320, 230), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(320, 250), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(320, 470), qRgb(255, 0, 0));
}

void TestGraphicsViewport::cursorCross_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("editControls");
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true << true << true << true;
    QTest::newRow("no current layer") << false << true << true << false;
    QTest::newRow("pointer away") << true << false << true << false;
    QTest::newRow("edit controls hidden") << true << true << false << false;
}

void TestGraphicsViewport::cursorCross()
{
    QFETCH(bool, current);
    QFETCH(bool, active);
    QFETCH(bool, editControls);
    QFETCH(bool, shown);
    // A black layer means any inverted pixel reads 255 in red.
    const QSharedPointer<Layer> layer = makeLayer({Whole, QColor(0, 0, 0), 0}, "Black");
    if (current)
        app()->setCurrentLayer(layer);
    app()->setShowEditControls(editControls);
    // (0.25, 0.5) is pixel (160, 240).
    mViewport->setCursorPosition(QPointF(0.25, 0.5));
    mViewport->setCursorActive(active);
    const QImage window = this->window();
    QVERIFY(!window.isNull());
    // Edit controls are turned back on once the window has been read.
    app()->setShowEditControls(true);

    // Arms of 10 pixels around (160, 240) invert the black picture.
    auto inverted = [&](int x, int y) { return qRed(window.pixel(x, y)) == 255; };
    auto band = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            if (inverted(x, y))
                return true;
        }
        return false;
    };
    // Columns 155 and 165 lie 5 pixels from the centre, inside the arms. Columns 145 and 175 lie
    // 15 pixels away, outside them. Rows 238 to 241 let the horizontal arm sit a line or so off.
    QCOMPARE(band(155, 238, 241), shown);
    QCOMPARE(band(165, 238, 241), shown);
    QVERIFY(!band(175, 238, 241));
    QVERIFY(!band(145, 238, 241));
    // A point far from the cross must stay black in every row.
    QVERIFY(!inverted(100, 100));
}

void TestGraphicsViewport::composesOnlyWhenSomethingChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("composes");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("pointer cross moved") << "cross" << false;
    QTest::newRow("control value") << "control" << true;
    QTest::newRow("redraw") << "redraw" << true;
    QTest::newRow("resize") << "resize" << true;
    QTest::newRow("frame asked for (screenshot)") << "frame" << true;
    QTest::newRow("shape added") << "shape" << true;
    QTest::newRow("mode") << "mode" << true;
    QTest::newRow("layer disabled") << "disabled" << true;
    QTest::newRow("layers reordered") << "order" << true;
    QTest::newRow("mask shape") << "mask" << true;
    QTest::newRow("mask selected") << "selected mask" << true;
    QTest::newRow("background colour") << "background" << true;
}

void TestGraphicsViewport::composesOnlyWhenSomethingChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, composes);
    const QSharedPointer<Layer> back = makeLayer({Whole, Qt::red, 1}, "Layer 1");
    const QSharedPointer<Layer> front = makeLayer({LeftHalf, Qt::green, 0}, "Layer 2");
    // A current layer and an active cursor let the cross be drawn, which gives the "cross" row
    // something to change.
    app()->setCurrentLayer(back);
    mViewport->setCursorActive(true);
    // The first frames give the layers their masks and images; then ticks that change nothing.
    frame();
    frame();
    app()->endRedraw();
    const int settled = mViewport->compositions();
    // Three idle ticks must add no composition.
    for (int tick = 0; tick < 3; ++tick)
        mOutput->renderNow();
    QCOMPARE(mViewport->compositions(), settled);

    if (change == "cross") {
        mViewport->setCursorPosition(QPointF(0.3, 0.3));
    } else if (change == "control") {
        app()->controlInput("/layers/Layer 1/opacity", QVariantList{0.5});
    } else if (change == "redraw") {
        app()->requestRedraw();
    } else if (change == "resize") {
        mOutput->resize(700, 500);
        // QTRY_COMPARE waits until the resize reaches the viewport.
        QTRY_COMPARE(mViewport->rect().size(), QSize(700, 500));
    } else if (change == "frame") {
        mOutput->requestFrame();
    } else if (change == "shape") {
        front->addTool(QSharedPointer<Tool>(new RectShape(TopHalf, Qt::blue)));
    } else if (change == "mode") {
        front->setLayerMode(LayerModeAdd);
    } else if (change == "disabled") {
        front->setEnabled(false);
    } else if (change == "order") {
        front->setLayerIndex(2);
    } else if (change == "mask") {
        maskOf(front)->addTool(QSharedPointer<Tool>(new RectShape(TopHalf, Qt::black)));
    } else if (change == "selected mask") {
        app()->setSelectedLayerMask(front->mask());
    } else if (change == "background") {
        app()->setBackgroundColour(Qt::yellow);
    }
    const QImage image = frame();
    app()->endRedraw();
    // The count rises above settled exactly when the row says the change composes.
    QCOMPARE(mViewport->compositions() > settled, composes);
    // The composite still holds the picture: the back layer shows on the right.
    if (change != "selected mask" && change != "disabled" && change != "order")
        QVERIFY(qRed(image.pixel(image.width() * 3 / 4, image.height() / 2)) > 100);
    // Once shown, the change composes no more.
    const int shown = mViewport->compositions();
    // One more tick after the change must not compose again.
    mOutput->renderNow();
    QCOMPARE(mViewport->compositions(), shown);
}

void TestGraphicsViewport::drawsOnTheWindowOnlyWhenItChanges_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("nothing") << true << "nothing" << false;
    QTest::newRow("cross moved") << true << "cross" << true;
    QTest::newRow("cross moved, not shown") << false << "cross" << false;
    QTest::newRow("cross hidden") << true << "hidden" << true;
    QTest::newRow("picture changed") << false << "opacity" << true;
}

void TestGraphicsViewport::drawsOnTheWindowOnlyWhenItChanges()
{
    QFETCH(bool, current);
    QFETCH(QString, change);
    QFETCH(bool, drawn);
    const QSharedPointer<Layer> layer = makeLayer({Whole, Qt::red, 0}, "Layer 1");
    if (current)
        app()->setCurrentLayer(layer);
    mViewport->setCursorActive(true);
    frame();
    frame();
    app()->endRedraw();
    // With the picture settled, an unforced render at time 100 must report no draw.
    mViewport->update(100);
    QVERIFY(!mViewport->render(100, false));

    if (change == "cross")
        mViewport->setCursorPosition(QPointF(0.3, 0.7));
    else if (change == "hidden")
        mViewport->setCursorActive(false);
    else if (change == "opacity")
        layer->setOpacity(0.5);
    // Time moves to 120, so the update and render below see a new tick.
    mViewport->update(120);
    // A moved cross is drawn only when the cross shows; without a current layer it does not.
    QCOMPARE(mViewport->render(120, false), drawn);
    // Asked to, it draws all the same.
    QVERIFY(mViewport->render(120, true));
}

void TestGraphicsViewport::heldPictureStaysUntilTheHoldEnds_data()
{
    QTest::addColumn<bool>("resized");
    QTest::newRow("a shape added") << false;
    // New framebuffers hold no picture yet: they show the background.
    QTest::newRow("a shape added, the window resized") << true;
}

// While held, the viewport composes nothing: the composite and the window
// keep the picture shown, also when a frame is asked for (an exposure);
// once the hold ends, the picture as it is now is composed at once.
void TestGraphicsViewport::heldPictureStaysUntilTheHoldEnds()
{
    QFETCH(bool, resized);
    const QSharedPointer<Layer> layer = makeLayer({Whole, Qt::red, 0}, "Layer 1");
    frame();
    QCOMPARE(frame().pixel(320, 240), qRgba(255, 0, 0, 255));
    // While held, the blue shape and any resize must not reach the picture.
    mOutput->setHeld(true);
    layer->addTool(QSharedPointer<Tool>(new RectShape(LeftHalf, Qt::blue)));
    if (resized) {
        mOutput->resize(700, 500);
        QTRY_COMPARE(mViewport->rect().size(), QSize(700, 500));
    }
    // Compositions are counted from here on; none may happen until the hold ends.
    const int held = mViewport->compositions();
    mOutput->requestFrame();
    const QImage kept = frame();
    // Resized framebuffers start at the background. Otherwise the red from before the hold is
    // kept.
    const QRgb expected = resized ? Background.rgba() : qRgba(255, 0, 0, 255);
    QCOMPARE(kept.pixel(kept.width() / 4, kept.height() / 2), expected);
    const QImage shown = window();
    // Only the RGB is compared, because the window's alpha is not the composite's.
    QCOMPARE(shown.pixel(shown.width() / 4, shown.height() / 2) & 0xffffffu, expected & 0xffffffu);
    QCOMPARE(mViewport->compositions(), held);

    // After the hold ends, a single frame must show the blue left half over the red.
    mOutput->setHeld(false);
    const QImage image = frame();
    QCOMPARE(image.pixel(image.width() / 4, image.height() / 2), qRgba(0, 0, 255, 255));
    QCOMPARE(image.pixel(image.width() * 3 / 4, image.height() / 2), qRgba(255, 0, 0, 255));
}

void TestGraphicsViewport::windowShowsThePicturePixelForPixel_data()
{
    QTest::addColumn<bool>("maskShown");
    QTest::addColumn<bool>("cursor");
    QTest::newRow("layers") << false << false;
    QTest::newRow("layers and the pointer cross") << false << true;
    QTest::newRow("a selected mask") << true << false;
}

// Every pixel of the window's colours is the composed picture's, wherever
// the pointer cross does not invert it.
void TestGraphicsViewport::windowShowsThePicturePixelForPixel()
{
    QFETCH(bool, maskShown);
    QFETCH(bool, cursor);
    // Back fills the left half at index 1; front adds at 0.4 over the top half in front of it.
    const QSharedPointer<Layer> back = makeLayer({LeftHalf, QColor(200, 30, 90), 1}, "Back");
    LayerSetup front = {TopHalf, QColor(20, 180, 250), 0};
    front.opacity = 0.4;
    front.mode = LayerModeAdd;
    makeLayer(front, "Front");
    frame();
    // A grey rectangle mask, selected, makes both the frame and the window show the mask.
    if (maskShown) {
        LayerBase *mask = maskOf(back);
        QVERIFY(mask);
        mask->clear(false);
        mask->addTool(QSharedPointer<Tool>(new RectShape(QRectF(0.1, 0.2, 0.3, 0.4), QColor(90, 90, 90))));
        app()->setSelectedLayerMask(back->mask());
    }
    // The cross is drawn only with a current layer, so one is set only for the cursor row.
    app()->setCurrentLayer(cursor ? back : QSharedPointer<Layer>());
    mViewport->setCursorPosition(QPointF(0.25, 0.5));
    mViewport->setCursorActive(cursor);
    const QImage picture = frame();
    const QImage shown = window();
    QCOMPARE(shown.size(), picture.size());
    // When the cross shows, a 25-pixel square around (160, 240), wider than the 10-pixel arms, is
    // excused.
    const QRect cross(160 - 12, 240 - 12, 25, 25);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Only RGB is compared; alpha in the window may differ from the composite.
            if (qRgb(qRed(shown.pixel(x, y)), qGreen(shown.pixel(x, y)), qBlue(shown.pixel(x, y)))
                    != qRgb(qRed(picture.pixel(x, y)), qGreen(picture.pixel(x, y)), qBlue(picture.pixel(x, y)))
                && !(cursor && cross.contains(x, y)))
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
    // Guards against a uniform picture. (100, 100) and (500, 100) lie under different layers or
    // mask areas, so they must differ.
    QCOMPARE(picture.pixel(100, 100) == picture.pixel(500, 100), false);
}

// Runs the tests with LayerTreeTestApp as the application, which app() relies on.
QUENWICK_TEST_MAIN_WITH(LayerTreeTestApp, TestGraphicsViewport)
#include "tst_graphicsviewport.moc"
