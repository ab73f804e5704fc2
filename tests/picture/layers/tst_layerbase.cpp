/*
 * Checks how LayerBase draws its shapes into images over ticks. Settled shapes go to a static
 * image kept between ticks and the rest to a dynamic image drawn again each tick, and nothing is
 * redrawn unless something changed or a redraw was forced. It also covers shape order, operations
 * by identity, add and remove announcements, texture use counts, the INI round trip of the shapes
 * array, and images handed to receivers at the size asked. SolidShape counts its draws and
 * ProbeLayer exposes both images and their counts. redraw() is one tick, moving the time on by 40
 * and ending any forced redraw, and init puts the application's drawing options back before each
 * test.
 */
#include "app/app.h"
#include "app/events/eventtool.h"
#include "gl/glfixture.h"
#include "media/testtexture.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "picture/tools/toolfactory.h"
#include "testenvironment.h"

#include <QHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

// A rectangle of one colour that counts how often it is drawn.
class SolidShape : public Tool
{
    Q_OBJECT

public:
    SolidShape() = default;
    // A quad with corners in the order top left, top right, bottom right, bottom left, no texture
    // coordinates, a claimed count of two triangles and one colour. It is finished at once, so it
    // counts as settled unless a test marks it undoable.
    SolidShape(const QRectF &rect, const QColor &colour)
    {
        setPrimitive(GL_QUADS);
        const QPointF none;
        for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
            appendVertex(corner, none, none);
        setVertexCount(4);
        mTriangleCount = 2;
        mBrush.setColor1(colour);
        finishEditing();
    }

    // Counts every draw before drawing. The tests use the count to tell a shape kept in the static
    // image from one drawn again.
    void draw(GraphicsViewport *viewport) override
    {
        ++mDrawCount;
        Tool::draw(viewport);
    }

    int mDrawCount = 0;
};

// Registered under its class name, so the shapes array in a settings record can recreate it as
// "SolidShape".
QUENWICK_REGISTER_TOOL(SolidShape)

// Finds the layers a test makes known, as the layer panel would.
class LayerTestApp : public App
{
public:
    using App::App;

    // Layers are found by identity only if a test put them in mLayers; any other identity gives
    // null.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) override { return mLayers.value(uuid); }

    QHash<QUuid, QSharedPointer<InterfaceLayer>> mLayers;
};

// Shows the layer's images and counts to the test.
class ProbeLayer : public LayerBase
{
    Q_OBJECT

public:
    // Exposes the layer's own two images and counts, so tests can check which shapes went where.
    LayerBuffer *staticBuffer() { return &mStaticBuffer; }
    LayerBuffer *dynamicBuffer() { return &mDynamicBuffer; }
    int staticCount() const { return mStaticCount; }
    int dynamicCount() const { return mDynamicCount; }
};

// Collects the images that layers hand out.
class ImageReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QSize> mSizes;
    QList<QUuid> mLayers;

    QImage mLast;

public slots:
    // The slot that requestImage names as "layerThumbnail"; it keeps each image's layer, size and
    // content.
    void layerThumbnail(QUuid layer, QImage image)
    {
        mLayers.append(layer);
        mSizes.append(image.size());
        mLast = image;
    }
};

class TestLayerBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void redrawsOnlyOnChange();
    void staticAndDynamicImages_data();
    void staticAndDynamicImages();
    void settledShapeJoinsKeptStaticImage();
    void forcedRedrawDrawsEachShapeOnce();
    void staticBufferOptionRedrawsEverything();
    void emptyLayerShowsClearedImage();
    void moves_data();
    void moves();
    void reinsertedByIdentityKeepOrder();
    void undoneCreationRemovesItsOwnShape();
    void operationsByUuidTouchTheFirstOnly();
    void visibilityAndRemovalInvalidate();
    void addingAndRemovingIsAnnounced();
    void texturesUsedWhileInLayer();
    void animatedFirstShapeLeavesNoStaticImage();
    void toolsArrayRoundTrip();
    void damagedToolsArrayStops();
    void claimedTriangleCountIsWhatTheShapeDraws();
    void imageRequestsBySize();
    void imageRequestWaitsForNewImage();
    void imageScaledToSizeAsked_data();
    void imageScaledToSizeAsked();

private:
    QSharedPointer<SolidShape> shape(const QRectF &rect, const QColor &colour);
    QImage show(LayerBuffer *buffer);
    QRgb pixel(LayerBuffer *buffer, const QPointF &at);
    void redraw(LayerBase &layer);

    GLFixture mGl;
    GraphicsViewport mViewport;
    qint64 mTime = 0;
};

namespace {

const QSize pictureSize(16, 16);
// Fully transparent black, which is what a cleared image reads back as.
const QRgb background = qRgba(0, 0, 0, 0);
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);

App *app()
{
    return App::instance();
}

void add(LayerBase &layer, const QSharedPointer<Tool> &tool)
{
    layer.addTool(tool);
}

// The order of a layer's shapes as the indices of the given shapes.
QList<int> order(const LayerBase &layer, const QList<QSharedPointer<SolidShape>> &shapes)
{
    QList<QSharedPointer<Tool>> list;
    layer.tools(list);
    QList<int> result;
    for (const QSharedPointer<Tool> &tool : list) {
        int index = -1;
        for (int i = 0; i < shapes.size(); ++i) {
            if (shapes.at(i) == tool)
                index = i;
        }
        result.append(index);
    }
    return result;
}

} // namespace

void TestLayerBase::initTestCase()
{
    QVERIFY(mGl.initialise(pictureSize));
    mViewport.setRect(0, 0, pictureSize.width(), pictureSize.height());
}

void TestLayerBase::init()
{
    // Each test starts with frame buffers and static images on, no multisampling and a black
    // background. No forced redraw is left over, and the viewport is back at the picture size that
    // imageScaledToSizeAsked changes.
    app()->setUsingFrameBuffers(true);
    app()->setSamples(0);
    app()->setUsingStaticBuffers(true);
    app()->setBackgroundColour(QColor(0, 0, 0));
    app()->endRedraw();
    mViewport.setRect(0, 0, pictureSize.width(), pictureSize.height());
    mGl.beginDrawing();
}

void TestLayerBase::cleanup()
{
    app()->endRedraw();
}

QSharedPointer<SolidShape> TestLayerBase::shape(const QRectF &rect, const QColor &colour)
{
    return QSharedPointer<SolidShape>::create(rect, colour);
}

// One tick of the layer, the global time moving on.
void TestLayerBase::redraw(LayerBase &layer)
{
    // Each tick is 40 later than the one before, for the whole test run.
    mTime += 40;
    mGl.beginDrawing();
    layer.update(&mViewport, mTime);
    // The tick's end: a forced redraw lasts one tick.
    app()->endRedraw();
}

QImage TestLayerBase::show(LayerBuffer *buffer)
{
    // A missing image gives a null QImage, which pixel turns into a colour no check expects.
    if (!buffer)
        return QImage();
    QOpenGLFunctions_2_1 *f = mGl.functions();
    mGl.beginDrawing();
    // The texture is drawn over mid-grey with blending off and GL_REPLACE, so the read-back pixels
    // are the image's own colours and alpha.
    f->glClearColor(0.5f, 0.5f, 0.5f, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glDisable(GL_BLEND);
    f->glColor4f(1, 1, 1, 1);
    f->glActiveTexture(GL_TEXTURE0);
    f->glEnable(GL_TEXTURE_2D);
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    f->glBindTexture(GL_TEXTURE_2D, buffer->texture());
    buffer->draw();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
    return mGl.readPixels();
}

QRgb TestLayerBase::pixel(LayerBuffer *buffer, const QPointF &at)
{
    const QImage image = show(buffer);
    if (image.isNull())
        return qRgba(1, 2, 3, 4);
    // The point is in picture units: 0.25 on a 16-pixel image is pixel 4.
    return image.pixel(int(at.x() * image.width()), int(at.y() * image.height()));
}

void TestLayerBase::redrawsOnlyOnChange()
{
    ProbeLayer first;
    ProbeLayer second;
    const auto a = shape(QRectF(0, 0, 1, 1), Qt::red);
    const auto b = shape(QRectF(0, 0, 1, 1), Qt::blue);
    add(first, a);
    add(second, b);
    redraw(first);
    redraw(second);
    QCOMPARE(a->mDrawCount, 1);
    QCOMPARE(b->mDrawCount, 1);

    // The frame's triangle count so far. Ticks where nothing changed must add nothing to it.
    const int triangles = app()->frameTriangles();
    for (int tick = 0; tick < 3; ++tick) {
        redraw(first);
        redraw(second);
    }
    QCOMPARE(a->mDrawCount, 1);
    QCOMPARE(b->mDrawCount, 1);
    QCOMPARE(app()->frameTriangles(), triangles);

    // A shape added to the first layer goes on top of its kept image; the second layer stays as it was.
    const auto c = shape(QRectF(0, 0, 0.5, 1), Qt::green);
    add(first, c);
    redraw(first);
    redraw(second);
    QCOMPARE(a->mDrawCount, 1);
    QCOMPARE(c->mDrawCount, 1);
    QCOMPARE(b->mDrawCount, 1);
    // The only new triangles are c's two: a and b are not drawn again.
    QCOMPARE(app()->frameTriangles(), triangles + 2);
    // The green left half lies over red from the kept image, and the right half still shows red.
    QCOMPARE(pixel(first.buffer(), QPointF(0.25, 0.5)), green);
    QCOMPARE(pixel(first.buffer(), QPointF(0.75, 0.5)), red);
    QCOMPARE(pixel(second.buffer(), QPointF(0.25, 0.5)), blue);
}

void TestLayerBase::staticAndDynamicImages_data()
{
    QTest::addColumn<bool>("useStatic");
    QTest::newRow("static buffer") << true;
    QTest::newRow("no static buffer") << false;
}

void TestLayerBase::staticAndDynamicImages()
{
    QFETCH(bool, useStatic);
    app()->setUsingStaticBuffers(useStatic);
    ProbeLayer layer;
    const auto settled = shape(QRectF(0, 0, 0.25, 1), Qt::red);
    const auto undoable = shape(QRectF(0.25, 0, 0.25, 1), Qt::green);
    // A shape that undo may still take away is never put in the static image.
    undoable->setCanUndo(true);
    const auto later = shape(QRectF(0.5, 0, 0.25, 1), Qt::blue);
    for (const auto &s : {settled, undoable, later})
        add(layer, s);
    redraw(layer);

    // A shape that undo may still take away ends the static run; all after it are dynamic.
    QCOMPARE(layer.staticCount(), useStatic ? 1 : 0);
    QCOMPARE(layer.dynamicCount(), useStatic ? 2 : 3);
    // Whenever some shape is dynamic, the layer shows the dynamic image, which also holds the
    // static part.
    QCOMPARE(layer.buffer(), layer.dynamicBuffer());
    if (useStatic) {
        QCOMPARE(pixel(layer.staticBuffer(), QPointF(0.1, 0.5)), red);
        QCOMPARE(pixel(layer.staticBuffer(), QPointF(0.4, 0.5)), background);
        QCOMPARE(pixel(layer.staticBuffer(), QPointF(0.6, 0.5)), background);
    } else {
        // With static images off, no static texture is ever made.
        QCOMPARE(layer.staticBuffer()->texture(), GLuint(0));
    }
    QCOMPARE(pixel(layer.dynamicBuffer(), QPointF(0.1, 0.5)), red);
    QCOMPARE(pixel(layer.dynamicBuffer(), QPointF(0.4, 0.5)), green);
    QCOMPARE(pixel(layer.dynamicBuffer(), QPointF(0.6, 0.5)), blue);
    QCOMPARE(pixel(layer.dynamicBuffer(), QPointF(0.9, 0.5)), background);

    // Uncached shapes are drawn again on every tick; the settled one only once.
    redraw(layer);
    QCOMPARE(settled->mDrawCount, 1 + (useStatic ? 0 : 1));
    QCOMPARE(undoable->mDrawCount, 2);
    QCOMPARE(later->mDrawCount, 2);
}

void TestLayerBase::settledShapeJoinsKeptStaticImage()
{
    ProbeLayer layer;
    const auto settled = shape(QRectF(0, 0, 0.25, 1), Qt::red);
    const auto undoable = shape(QRectF(0.25, 0, 0.25, 1), Qt::green);
    undoable->setCanUndo(true);
    add(layer, settled);
    add(layer, undoable);
    redraw(layer);

    // The creating command leaves the undo stack: the shape is drawn onto the kept static image.
    undoable->setCanUndo(false);
    // The layer's flag is raised so the next tick looks at its shapes again.
    layer.setUpdate(true);
    redraw(layer);
    // The kept static image is drawn on, not redrawn: the settled shape is not drawn a second
    // time.
    QCOMPARE(settled->mDrawCount, 1);
    QCOMPARE(undoable->mDrawCount, 2);
    QCOMPARE(layer.staticCount(), 2);
    QCOMPARE(layer.dynamicCount(), 0);
    QCOMPARE(layer.buffer(), layer.staticBuffer());
    // With no dynamic shapes left, no dynamic texture is kept.
    QCOMPARE(layer.dynamicBuffer()->texture(), GLuint(0));
    QCOMPARE(pixel(layer.buffer(), QPointF(0.1, 0.5)), red);
    QCOMPARE(pixel(layer.buffer(), QPointF(0.4, 0.5)), green);
}

void TestLayerBase::forcedRedrawDrawsEachShapeOnce()
{
    ProbeLayer layer;
    const auto hidden = shape(QRectF(0, 0, 1, 1), Qt::white);
    hidden->setVisible(false);
    // Half-transparent shapes: one drawn twice would blend to a deeper colour, so matching the
    // first image shows each was drawn once.
    const auto first = shape(QRectF(0, 0, 1, 1), QColor(255, 0, 0, 128));
    const auto second = shape(QRectF(0, 0, 0.5, 1), QColor(0, 0, 255, 128));
    for (const auto &s : {hidden, first, second})
        add(layer, s);
    redraw(layer);
    const QImage once = show(layer.buffer());
    QCOMPARE(layer.staticCount(), 2);

    // The request lasts until redraw() ends the tick.
    app()->requestRedraw();
    redraw(layer);
    QCOMPARE(hidden->mDrawCount, 0);
    QCOMPARE(first->mDrawCount, 2);
    QCOMPARE(second->mDrawCount, 2);
    const QImage again = show(layer.buffer());
    for (const QPoint &p : {QPoint(2, 8), QPoint(12, 8)})
        QVERIFY2(fuzzyColour(again.pixel(p), once.pixel(p)),
                 qPrintable(QString::number(again.pixel(p), 16) + " " + QString::number(once.pixel(p), 16)));
}

void TestLayerBase::staticBufferOptionRedrawsEverything()
{
    ProbeLayer layer;
    const auto s = shape(QRectF(0, 0, 1, 1), Qt::red);
    add(layer, s);
    redraw(layer);
    QCOMPARE(layer.buffer(), layer.staticBuffer());

    // The setter asks for a forced redraw, so the shape cached in the static image reaches the dynamic one.
    app()->setUsingStaticBuffers(false);
    // The option setter itself asks for the forced redraw.
    QVERIFY(app()->forceRedraw());
    redraw(layer);
    QCOMPARE(layer.buffer(), layer.dynamicBuffer());
    QCOMPARE(pixel(layer.buffer(), QPointF(0.5, 0.5)), red);

    app()->setUsingStaticBuffers(true);
    // Back on static images, a plain tick shows the static image, which still holds the red shape.
    redraw(layer);
    QCOMPARE(layer.buffer(), layer.staticBuffer());
    QCOMPARE(pixel(layer.buffer(), QPointF(0.5, 0.5)), red);
}

void TestLayerBase::emptyLayerShowsClearedImage()
{
    ProbeLayer layer;
    // No image exists before the first tick; after it the dynamic one exists, cleared.
    QVERIFY(!layer.buffer());
    redraw(layer);
    QCOMPARE(layer.staticBuffer()->texture(), GLuint(0));
    QCOMPARE(layer.buffer(), layer.dynamicBuffer());
    QCOMPARE(pixel(layer.buffer(), QPointF(0.5, 0.5)), background);
}

void TestLayerBase::moves_data()
{
    // Orders list shape indices from first drawn to last, so the last index is on top. Moves past
    // either end change nothing.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("first to top") << "moveToolToTop" << 0 << QList<int>{1, 2, 0};
    QTest::newRow("first up") << "moveToolUp" << 0 << QList<int>{1, 0, 2};
    QTest::newRow("second down") << "moveToolDown" << 1 << QList<int>{1, 0, 2};
    QTest::newRow("last to bottom") << "moveToolToBottom" << 2 << QList<int>{2, 0, 1};
    QTest::newRow("last up") << "moveToolUp" << 2 << QList<int>{0, 1, 2};
    QTest::newRow("last to top") << "moveToolToTop" << 2 << QList<int>{0, 1, 2};
    QTest::newRow("first down") << "moveToolDown" << 0 << QList<int>{0, 1, 2};
    QTest::newRow("first to bottom") << "moveToolToBottom" << 0 << QList<int>{0, 1, 2};
}

void TestLayerBase::moves()
{
    QFETCH(QString, operation);
    QFETCH(int, shape);
    QFETCH(QList<int>, expected);
    ProbeLayer layer;
    const QList<QSharedPointer<SolidShape>> shapes = {
        this->shape(QRectF(0, 0, 1, 1), Qt::red),
        this->shape(QRectF(0, 0, 0.75, 1), Qt::green),
        this->shape(QRectF(0, 0, 0.5, 1), Qt::blue),
    };
    for (const auto &s : shapes)
        add(layer, s);
    redraw(layer);
    // A tick clears the flag, so what follows shows whether the move raised it.
    QVERIFY(!layer.updateFlag());

    // The moves are called through the InterfaceLayer interface with an InterfaceTool pointer.
    const QSharedPointer<InterfaceTool> tool = shapes.at(shape);
    InterfaceLayer *i = &layer;
    if (operation == "moveToolToTop")
        i->moveToolToTop(tool);
    else if (operation == "moveToolUp")
        i->moveToolUp(tool);
    else if (operation == "moveToolDown")
        i->moveToolDown(tool);
    else
        i->moveToolToBottom(tool);
    QCOMPARE(order(layer, shapes), expected);
    const bool moved = expected != QList<int>{0, 1, 2};
    // The flag goes up only when the order really changed.
    QCOMPARE(layer.updateFlag(), moved);

    // The image follows the new order, each shape drawn over the ones before it.
    redraw(layer);
    const QRgb colours[3] = {red, green, blue};
    const QRectF rects[3] = {QRectF(0, 0, 1, 1), QRectF(0, 0, 0.75, 1), QRectF(0, 0, 0.5, 1)};
    const QImage image = show(layer.buffer());
    // Each column's expected colour is that of the last shape in order whose rectangle holds the
    // column centre. At x = 5 the centre is 0.34, inside all three rectangles, so it takes the top
    // shape.
    for (int x = 0; x < pictureSize.width(); ++x) {
        const QPointF centre((x + 0.5) / pictureSize.width(), 0.5);
        QRgb colour = background;
        for (int index : expected) {
            if (rects[index].contains(centre))
                colour = colours[index];
        }
        QCOMPARE(image.pixel(x, 8), colour);
    }
}

void TestLayerBase::reinsertedByIdentityKeepOrder()
{
    ProbeLayer layer;
    const QList<QSharedPointer<SolidShape>> shapes = {
        shape(QRectF(0, 0, 1, 1), Qt::red),
        shape(QRectF(0, 0, 0.75, 1), Qt::green),
        shape(QRectF(0, 0, 0.5, 1), Qt::blue),
        shape(QRectF(0, 0, 0.25, 1), Qt::white),
    };
    for (const auto &s : shapes)
        add(layer, s);
    redraw(layer);
    const QImage before = show(layer.buffer());

    // Deleting the second and the fourth and undoing both in reverse puts each back in its place.
    const int second = layer.removeToolInstance(shapes.at(1));
    const int fourth = layer.removeToolInstance(shapes.at(3));
    QCOMPARE(second, 1);
    QCOMPARE(fourth, 2);
    QCOMPARE(order(layer, shapes), (QList<int>{0, 2}));
    QCOMPARE(layer.removeToolInstance(shapes.at(3)), -1);
    // Putting the shapes back in the reverse order of removal makes each saved index valid again.
    layer.insertTool(fourth, shapes.at(3));
    layer.insertTool(second, shapes.at(1));
    QCOMPARE(order(layer, shapes), (QList<int>{0, 1, 2, 3}));
    redraw(layer);
    QCOMPARE(show(layer.buffer()), before);
}

void TestLayerBase::undoneCreationRemovesItsOwnShape()
{
    ProbeLayer layer;
    const auto finished = shape(QRectF(0, 0, 1, 1), Qt::red);
    add(layer, finished);
    const auto created = QSharedPointer<SolidShape>::create();
    created->setCanUndo(true);
    add(layer, created);
    // Adding a shape makes it the current shape.
    QCOMPARE(layer.currentTool(), created.staticCast<InterfaceTool>());
    // The new shape is moved below the other before its creation is undone.
    layer.moveToolToBottom(created);
    QCOMPARE(layer.removeToolInstance(created), 0);
    QCOMPARE(order(layer, {finished, created}), QList<int>{0});
    // Removing the current shape makes the remaining one current.
    QCOMPARE(layer.currentTool(), finished.staticCast<InterfaceTool>());
    // Redo adds the very same shape once.
    add(layer, created);
    // Added again, the same shape appears once, at the top.
    QCOMPARE(order(layer, {finished, created}), (QList<int>{0, 1}));
}

void TestLayerBase::operationsByUuidTouchTheFirstOnly()
{
    ProbeLayer layer;
    const auto original = shape(QRectF(0, 0, 1, 1), Qt::red);
    // A copy read from the original's record carries the same QUuid.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("twin.ini"), QSettings::IniFormat);
    original->saveSettings(settings);
    const auto twin = QSharedPointer<SolidShape>::create();
    twin->loadSettings(settings);
    QCOMPARE(twin->uuid(), original->uuid());
    add(layer, original);
    add(layer, twin);

    QCOMPARE(layer.findTool(original->uuid()), original.staticCast<InterfaceTool>());
    // Operations by shape go by identity and act on the first match, so the original is hidden,
    // not the twin.
    layer.setToolVisible(twin, false);
    QVERIFY(!original->isVisible());
    QVERIFY(twin->isVisible());
    layer.editTool(twin);
    // Editing the twin makes the original current and unfinished.
    QCOMPARE(layer.currentTool(), original.staticCast<InterfaceTool>());
    QVERIFY(!original->isFinished());
    QVERIFY(twin->isFinished());
    layer.removeTool(twin);
    // Removing the twin takes out the original, leaving the twin.
    QCOMPARE(order(layer, {original, twin}), QList<int>{1});
    // The current shape stays even when it was removed.
    QCOMPARE(layer.currentTool(), original.staticCast<InterfaceTool>());
}

void TestLayerBase::visibilityAndRemovalInvalidate()
{
    ProbeLayer layer;
    const auto below = shape(QRectF(0, 0, 1, 1), Qt::red);
    const auto above = shape(QRectF(0, 0, 0.5, 1), Qt::blue);
    add(layer, below);
    add(layer, above);
    redraw(layer);

    // Setting the visibility a shape already has leaves the flag down.
    layer.setToolVisible(below, true);
    QVERIFY(!layer.updateFlag());
    layer.setToolVisible(above, false);
    QVERIFY(layer.updateFlag());
    redraw(layer);
    QCOMPARE(pixel(layer.buffer(), QPointF(0.25, 0.5)), red);

    layer.removeTool(below);
    redraw(layer);
    // Once the lower shape is removed and the upper one is hidden, nothing is static and the image
    // is clear.
    QCOMPARE(layer.staticCount(), 0);
    QCOMPARE(pixel(layer.buffer(), QPointF(0.75, 0.5)), background);
}

void TestLayerBase::addingAndRemovingIsAnnounced()
{
    using Announcement = QPair<QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>>;
    QList<Announcement> added;
    QList<Announcement> removed;
    // Announcements come through the application's tool events, carrying the layer found by
    // identity and the shape.
    EventTool *hub = app()->events()->tool();
    const QMetaObject::Connection addedConnection = connect(
        hub, &EventTool::toolAdded, [&added](QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool) {
            added.append({layer, tool});
        });
    const QMetaObject::Connection removedConnection =
        connect(hub, &EventTool::toolRemoved,
                [&removed](QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool) {
                    removed.append({layer, tool});
                });

    const auto layer = QSharedPointer<ProbeLayer>::create();
    // The layer is made known by identity, so announcements carry it and not null.
    static_cast<LayerTestApp *>(app())->mLayers.insert(layer->uuid(), layer);
    const auto s = shape(QRectF(0, 0, 1, 1), Qt::red);
    add(*layer, s);
    QCOMPARE(added, (QList<Announcement>{{layer, s}}));
    layer->removeToolInstance(s);
    QCOMPARE(removed, (QList<Announcement>{{layer, s}}));
    // Shapes returned by an undone clear come back silently.
    layer->addTools({s});
    QCOMPARE(added.size(), 1);
    // Emptied again, so the layer cannot be found after this point.
    static_cast<LayerTestApp *>(app())->mLayers.clear();

    // A layer the application does not know is announced as null.
    ProbeLayer unknown;
    add(unknown, s);
    QCOMPARE(added.size(), 2);
    QVERIFY(added.last().first.isNull());
    // The lambdas hold references to locals of this test, so both connections are dropped before
    // it returns.
    disconnect(addedConnection);
    disconnect(removedConnection);
}

void TestLayerBase::texturesUsedWhileInLayer()
{
    const auto texture = QSharedPointer<TestTexture>::create();
    const auto s = shape(QRectF(0, 0, 1, 1), Qt::red);
    s->brush().setTexture1(texture);
    // The count the texture has with no layer involved, as a base for the checks below.
    const int own = texture->useCount();
    {
        ProbeLayer layer;
        add(layer, s);
        // Each way into the layer raises the count by one, and each way out, including destroying
        // the layer, brings it back.
        QCOMPARE(texture->useCount(), own + 1);
        layer.clear();
        QCOMPARE(texture->useCount(), own);
        layer.addTools({s});
        QCOMPARE(texture->useCount(), own + 1);
        layer.removeTool(s);
        QCOMPARE(texture->useCount(), own);
        add(layer, s);
        QCOMPARE(texture->useCount(), own + 1);
    }
    // The layer is gone, and the shape's use with it.
    QCOMPARE(texture->useCount(), own);
}

void TestLayerBase::animatedFirstShapeLeavesNoStaticImage()
{
    ProbeLayer layer;
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const auto texture = QSharedPointer<TestTexture>::create(image);
    // An animated texture on the first shape keeps it out of the static image. Since the static
    // run ends there, nothing is static and the settled shape after it is drawn every tick.
    texture->setAnimated(true);
    const auto animated = shape(QRectF(0, 0, 0.5, 1), Qt::red);
    animated->brush().setTexture0(texture);
    const auto settled = shape(QRectF(0.5, 0, 0.5, 1), Qt::blue);
    add(layer, animated);
    add(layer, settled);
    redraw(layer);
    QCOMPARE(layer.staticCount(), 0);
    QCOMPARE(layer.dynamicCount(), 2);
    QCOMPARE(layer.staticBuffer()->texture(), GLuint(0));
    QCOMPARE(layer.buffer(), layer.dynamicBuffer());
    redraw(layer);
    QCOMPARE(settled->mDrawCount, 2);
}

void TestLayerBase::toolsArrayRoundTrip()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("layer.ini");
    ProbeLayer layer;
    const auto coloured = shape(QRectF(0.25, 0.25, 0.5, 0.5), Qt::green);
    const auto plain = QSharedPointer<Tool>::create();
    const auto hidden = shape(QRectF(0, 0, 1, 1), Qt::red);
    hidden->setVisible(false);
    add(layer, coloured);
    add(layer, plain);
    add(layer, hidden);
    {
        QSettings settings(fileName, QSettings::IniFormat);
        settings.beginGroup("layer");
        // Written inside the "layer" group, so the array keys below carry that prefix.
        layer.saveSettings(&settings);
        settings.endGroup();
    }
    {
        QSettings settings(fileName, QSettings::IniFormat);
        // The shapes array keeps its size and numbers its entries from 1, each with its class
        // name.
        QCOMPARE(settings.value("layer/tools/size").toInt(), 3);
        QCOMPARE(settings.value("layer/tools/1/class").toString(), QString("SolidShape"));
        QCOMPARE(settings.value("layer/tools/2/class").toString(), QString("Tool"));
    }

    ProbeLayer loaded;
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup("layer");
    // Pass 0 restores the layer's identity but no shapes; pass 1 then reads the shapes.
    loaded.loadSettings(&settings, 0);
    QCOMPARE(loaded.uuid(), layer.uuid());
    QVERIFY(!loaded.hasCurrentTool());
    loaded.loadSettings(&settings, 1);
    settings.endGroup();

    QList<QSharedPointer<Tool>> tools;
    loaded.tools(tools);
    QCOMPARE(tools.size(), 3);
    QCOMPARE(tools.at(0)->metaObject()->className(), "SolidShape");
    QCOMPARE(tools.at(1)->metaObject()->className(), "Tool");
    QCOMPARE(tools.at(2)->metaObject()->className(), "SolidShape");
    QCOMPARE(tools.at(0)->uuid(), coloured->uuid());
    QCOMPARE(tools.at(1)->uuid(), plain->uuid());
    QCOMPARE(tools.at(2)->uuid(), hidden->uuid());
    QVERIFY(!tools.at(2)->isVisible());
    // The current shape after a load is the last one.
    QCOMPARE(loaded.currentTool(), tools.at(2).staticCast<InterfaceTool>());

    redraw(loaded);
    QCOMPARE(pixel(loaded.buffer(), QPointF(0.5, 0.5)), green);
    // The hidden red square is read back hidden and not drawn, so the corner stays clear.
    QCOMPARE(pixel(loaded.buffer(), QPointF(0.1, 0.1)), background);
}

void TestLayerBase::damagedToolsArrayStops()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("damaged.ini");
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Raw INI text in the layout QSettings uses for arrays, with a size far beyond the one
        // entry present.
        file.write("[layer]\ntools\\size=100000000\ntools\\1\\class=Elsewhere\ntools\\1\\visible=true\n");
    }
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup("layer");
    ProbeLayer layer;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("array \"tools\" claims 100000000 entries, holds 1"));
    // Loading stops at the entries actually there, with the warning expected above.
    layer.loadSettings(&settings, 1);
    QList<QSharedPointer<Tool>> tools;
    layer.tools(tools);
    QCOMPARE(tools.size(), 1);
    // An unknown class keeps the common shape data in a plain shape.
    QCOMPARE(tools.at(0)->metaObject()->className(), "Tool");
    QVERIFY(tools.at(0)->isVisible());
}

void TestLayerBase::claimedTriangleCountIsWhatTheShapeDraws()
{
    // A quad whose record claims 2^31 - 1 triangles: the frame's counter adds
    // the count on every draw.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("claim.ini"), QSettings::IniFormat);
    // A finished quad's record, with its triangle count then overwritten by a huge claim.
    shape(QRectF(0, 0, 1, 1), Qt::red)->saveSettings(settings);
    settings.setValue("triangle-count", "2147483647");
    const auto loaded = QSharedPointer<SolidShape>::create();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("triangle count 2147483647 does not fit its geometry, which draws 2; "));
    loaded->loadSettings(settings);

    ProbeLayer layer;
    add(layer, loaded);
    // The counters start from zero, so only these three ticks count.
    app()->resetFrameCounters();
    for (int tick = 0; tick < 3; ++tick) {
        // A redraw is forced every tick, so the shape is drawn three times and adds 2 each time, 6
        // in all.
        app()->requestRedraw();
        redraw(layer);
    }
    QCOMPARE(loaded->mDrawCount, 3);
    QCOMPARE(app()->frameTriangles(), 3 * 2);
    QCOMPARE(loaded->triangleCount(), 2);
    QCOMPARE(pixel(layer.buffer(), QPointF(0.5, 0.5)), red);
}

void TestLayerBase::imageRequestsBySize()
{
    ProbeLayer layer;
    add(layer, shape(QRectF(0, 0, 1, 1), Qt::red));
    ImageReceiver receiver;
    {
        ImageReceiver early;
        // This receiver is destroyed before the tick, and nothing is delivered to it.
        layer.requestImage(QSize(5, 5), &early, "layerThumbnail");
    }
    layer.requestImage(QSize(60, 60), &receiver, "layerThumbnail");
    layer.requestImage(QSize(100, 100), &receiver, "layerThumbnail");
    layer.requestImage(QSize(60, 60), &receiver, "layerThumbnail");
    redraw(layer);
    // Requests of 60, 100 and 60 come back grouped by size, in the order each size was first
    // asked. Each request is answered once, so the next tick delivers nothing.
    QCOMPARE(receiver.mSizes, (QList<QSize>{QSize(60, 60), QSize(60, 60), QSize(100, 100)}));
    QCOMPARE(receiver.mLayers, (QList<QUuid>{layer.uuid(), layer.uuid(), layer.uuid()}));
    redraw(layer);
    QCOMPARE(receiver.mSizes.size(), 3);
}

void TestLayerBase::imageRequestWaitsForNewImage()
{
    ProbeLayer layer;
    const QSharedPointer<SolidShape> red = shape(QRectF(0, 0, 1, 1), Qt::red);
    add(layer, red);
    ImageReceiver receiver;
    layer.requestImage(pictureSize, &receiver, "layerThumbnail");
    redraw(layer);
    QCOMPARE(receiver.mSizes, QList<QSize>{pictureSize});

    // The image was handed out and nothing changed: a new request waits for the next redraw.
    layer.requestImage(pictureSize, &receiver, "layerThumbnail");
    redraw(layer);
    redraw(layer);
    QCOMPARE(receiver.mSizes.size(), 1);
    // With the flag raised, the next tick draws again and answers the waiting request.
    layer.setUpdate(true);
    redraw(layer);
    QCOMPARE(receiver.mSizes.size(), 2);

    // An image drawn after the last one handed out is handed out at the next
    // update, without drawing the layer again.
    const QSharedPointer<SolidShape> corner = shape(QRectF(0, 0, 0.5, 0.5), Qt::green);
    add(layer, corner);
    redraw(layer);
    QCOMPARE(corner->mDrawCount, 1);
    layer.requestImage(pictureSize, &receiver, "layerThumbnail");
    redraw(layer);
    // The request is answered from the image the last tick drew: it holds the green corner, yet
    // neither shape is drawn again.
    QCOMPARE(receiver.mSizes.size(), 3);
    QCOMPARE(receiver.mLast.pixel(0, 0), green);
    QCOMPARE(corner->mDrawCount, 1);
    QCOMPARE(red->mDrawCount, 1);
}

void TestLayerBase::imageScaledToSizeAsked_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("thumbnail") << QSize(60, 60);
    QTest::newRow("odd sizes") << QSize(7, 13);
    QTest::newRow("own size") << QSize(240, 180);
    QTest::newRow("wider, lower") << QSize(480, 90);
}

// A picture of 4 by 3 blocks of colours, the last one left to the
// background, handed out at a size: each pixel has the colour of the block
// under its centre, within 1/255. Pixels whose centre lies within a pixel of
// a block's edge may take either block's colour, as filtering chooses.
void TestLayerBase::imageScaledToSizeAsked()
{
    QFETCH(QSize, size);
    const QSize picture(240, 180);
    // The picture is made 240 by 180 for this test; init puts the size back for the next one.
    mViewport.setRect(0, 0, picture.width(), picture.height());
    const int columns = 4;
    const int rows = 3;
    // Block 11 is left to the background. Each other block's colour comes from this formula; block
    // 1, for example, gives (30, 230, 70).
    auto colour = [](int block) {
        return block == columns * rows - 1 ? background : qRgb(20 * block + 10, 250 - 20 * block, (70 * block) % 256);
    };
    ProbeLayer layer;
    // Eleven shapes, block b at column b % 4 and row b / 4. Block 5, for example, covers (0.25,
    // 1/3) to (0.5, 2/3).
    for (int block = 0; block < columns * rows - 1; ++block)
        add(layer,
            shape(QRectF(double(block % columns) / columns, double(block / columns) / rows, 1.0 / columns, 1.0 / rows),
                  colour(block)));
    ImageReceiver receiver;
    layer.requestImage(size, &receiver, "layerThumbnail");
    redraw(layer);
    const QImage image = receiver.mLast;
    QCOMPARE(image.size(), size);

    const double blockWidth = double(picture.width()) / columns;
    const double blockHeight = double(picture.height()) / rows;
    int compared = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The picture position under the centre of output pixel x. At width 60, x = 0 maps to
            // 0.5 * 240 / 60 = 2.
            const double px = (x + 0.5) * picture.width() / size.width();
            const double py = (y + 0.5) * picture.height() / size.height();
            // The distance, in picture pixels, from that position to the nearest block edge in
            // either direction.
            const double toEdge = qMin(qMin(std::fmod(px, blockWidth), blockWidth - std::fmod(px, blockWidth)),
                                       qMin(std::fmod(py, blockHeight), blockHeight - std::fmod(py, blockHeight)));
            if (toEdge < 1.0)
                continue;
            const QRgb expected = colour(int(py / blockHeight) * columns + int(px / blockWidth));
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
            ++compared;
        }
    }
    // More than half the pixels must actually be compared, so skipping edge pixels cannot hide a
    // wrong image.
    QVERIFY(compared > size.width() * size.height() / 2);
}

// Makes LayerTestApp the application object, so findLayer uses the test's own table.
QUENWICK_TEST_MAIN_WITH(LayerTestApp, TestLayerBase)
#include "tst_layerbase.moc"
