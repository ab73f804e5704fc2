/*
 * Checks the layer tree through Layer: live children sorted by index, reparenting and search by
 * identity, control messages by name and by path, the update flag, crossfades between children
 * over update passes, the mask a layer gets on its first pass, and clearing. makeLayer puts each
 * layer in the application's layer list before hanging it under a parent, and cleanup empties that
 * list after every test. The 8 by 8 GL fixture is made once, and every test that runs update
 * passes makes its context current first.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "picture/tools/toolfactory.h"
#include "shapes/layertreetestapp.h"
#include "testenvironment.h"

#include <QHash>
#include <QSettings>
#include <QTemporaryFile>

#include <cmath>

// Counts the update passes it is given.
class CountingLayer : public Layer
{
    Q_OBJECT

public:
    // Counts the pass before handing it on. The crossfade test compares this count before and
    // after each root pass to tell which children were updated.
    void update(GraphicsViewport *viewport, qint64 time) override
    {
        ++mUpdates;
        Layer::update(viewport, time);
    }

    int mUpdates = 0;
};

using Expectations = QList<QVector<double>>;
// Registers the list type so it can be a QTest data column.
Q_DECLARE_METATYPE(Expectations)

// The layer tree: children, search, control values, crossfades, masks and
// clearing. Update passes run on a small framebuffer under Xvfb.
class TestLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void childrenAreLiveAndSortedByIndex();
    void reparentingMovesTheEntry();
    void controlValues_data();
    void controlValues();
    void controlByPath_data();
    void controlByPath();
    void controlPathIsTheObjectNames();
    void settersAndTheUpdateFlag();
    void crossfade_data();
    void crossfade();
    void defaultMaskCoversThePicture();
    void maskKnownToCoverThePicture_data();
    void maskKnownToCoverThePicture();
    void maskFromRecordStaysAsRead();
    void clearKeepsMasks();

private:
    // The cast holds because the main macro at the end makes a LayerTreeTestApp the application
    // object.
    LayerTreeTestApp *app() { return static_cast<LayerTreeTestApp *>(App::instance()); }
    // A layer held as the layer panel holds it, named and hung below a parent.
    template<typename T = Layer>
    QSharedPointer<T> makeLayer(const QString &name, const QSharedPointer<Layer> &parent, int index);
    // Sets the crossfade values through the settings form, keeping the identity.
    void setFade(Layer &layer, double speed, int layer1, int layer2, double mix);

    GLFixture mGl;
    GraphicsViewport mViewport;
};

template<typename T>
QSharedPointer<T> TestLayer::makeLayer(const QString &name, const QSharedPointer<Layer> &parent, int index)
{
    // The layer joins the application's list before it gets a parent:
    // childrenAreLiveAndSortedByIndex shows that a layer missing from that list joins no parent.
    QSharedPointer<T> layer = QSharedPointer<T>::create();
    layer->setObjectName(name);
    app()->mLayers.append(layer);
    layer->setParentLayer(parent);
    // The index is set after the parent. Children are listed by descending index, whatever the
    // order they were hung in.
    layer->setLayerIndex(index);
    return layer;
}

// Writes a settings record with the layer's current identity, opacity and opacity scale alongside
// the crossfade values. Loading it with pass 0 then changes only the crossfade. Called with all
// zeros, it also gives the layer a mask read from a record before any update.
void TestLayer::setFade(Layer &layer, double speed, int layer1, int layer2, double mix)
{
    QTemporaryFile file;
    QVERIFY(file.open());
    QSettings settings(file.fileName(), QSettings::IniFormat);
    settings.setValue("uuid", layer.uuid());
    settings.setValue("opacity", layer.opacity());
    settings.setValue("opacity-scale", layer.opacityScale());
    settings.setValue("speed", speed);
    settings.setValue("layer1", layer1);
    settings.setValue("layer2", layer2);
    settings.setValue("mix", mix);
    layer.loadSettings(&settings, 0);
}

void TestLayer::initTestCase()
{
    // A framebuffer of 8 by 8 is enough: these tests look at layer state, not at pixels.
    QVERIFY(mGl.initialise(QSize(8, 8)));
    mViewport.setRect(0, 0, 8, 8);
}

void TestLayer::cleanup()
{
    // Layers are found through this list, so clearing it keeps one test's layers out of the next.
    app()->mLayers.clear();
}

void TestLayer::childrenAreLiveAndSortedByIndex()
{
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> front = makeLayer("front", root, 0);
    QSharedPointer<Layer> back = makeLayer("back", root, 2);
    QSharedPointer<Layer> middle = makeLayer("middle", root, 1);
    // Hung in the order 0, 2, 1, the children come back as indices 2, 1, 0.
    QCOMPARE(root->childLayers(), (QList<QSharedPointer<Layer>>{back, middle, front}));
    QCOMPARE(middle->parentLayer(), root.staticCast<InterfaceLayer>());
    QVERIFY(!root->parentLayer());

    // A layer the panel has let go of drops out of its parent's children.
    app()->mLayers.removeAll(middle);
    // Once the list entry and the last reference are gone, the child no longer shows up below its
    // parent.
    middle.reset();
    QCOMPARE(root->childLayers(), (QList<QSharedPointer<Layer>>{back, front}));

    // A layer the panel does not know cannot be found, so it joins no parent.
    QSharedPointer<Layer> stranger = QSharedPointer<Layer>::create();
    stranger->setParentLayer(root);
    QCOMPARE(root->childLayers().size(), 2);
}

void TestLayer::reparentingMovesTheEntry()
{
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> group = makeLayer("group", root, 0);
    QSharedPointer<Layer> a = makeLayer("a", root, 1);
    QSharedPointer<Layer> b = makeLayer("b", root, 1);

    // Going through the meta-object also checks that setParentLayer is invokable with a
    // QSharedPointer<Layer> argument, since invokeMethod returns false when no such method exists.
    QVERIFY(QMetaObject::invokeMethod(a.data(), "setParentLayer", Q_ARG(QSharedPointer<Layer>, group)));
    // a moves out of root, leaving b (index 1) before group (index 0).
    QCOMPARE(root->childLayers(), (QList<QSharedPointer<Layer>>{b, group}));
    QCOMPARE(group->childLayers(), QList<QSharedPointer<Layer>>{a});
    // Search by identity from the root reaches a below group.
    QCOMPARE(root->findLayer(a->uuid()), a.staticCast<InterfaceLayer>());

    // A null parent detaches the layer, and search from the root no longer finds it.
    a->setParentLayer(QSharedPointer<Layer>());
    QVERIFY(group->childLayers().isEmpty());
    QVERIFY(!a->parentLayer());
    QVERIFY(!root->findLayer(a->uuid()));
}

// Each row sends one control message to a fresh layer. Its columns give the state the layer starts
// in, then the expected opacity, opacity scale, enabled state and update flag afterwards.
void TestLayer::controlValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("opacityScale");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("update");

    QTest::newRow("opacity") << "opacity" << QVariantList{0.5} << true << 0.5 << 1.0 << true << true;
    // Opacity is kept in float precision, so 0.1 comes back as double(0.1f).
    QTest::newRow("opacity in float precision")
        << "opacity" << QVariantList{0.1} << true << double(0.1f) << 1.0 << true << true;
    QTest::newRow("opacity from text") << "opacity" << QVariantList{"0.25"} << true << 0.25 << 1.0 << true << true;
    QTest::newRow("opacity not clamped") << "opacity" << QVariantList{1.75} << true << 1.75 << 1.0 << true << true;
    // Text that is not a number is ignored, and so is a message with anything but exactly one
    // value; none of them raises the update flag.
    QTest::newRow("opacity no number") << "opacity" << QVariantList{"half"} << true << 1.0 << 1.0 << true << false;
    QTest::newRow("opacity two values") << "opacity" << QVariantList{0.5, 0.6} << true << 1.0 << 1.0 << true << false;
    QTest::newRow("opacity no value") << "opacity" << QVariantList{} << true << 1.0 << 1.0 << true << false;
    QTest::newRow("opacity-scale") << "opacity-scale" << QVariantList{0.2} << true << 1.0 << double(0.2f) << true
                                   << true;
    // Bools and doubles set the enabled state by truth, so 0.5 enables. An int or text 1 leaves it
    // unchanged and only raises the update flag.
    QTest::newRow("enabled false") << "enabled" << QVariantList{false} << true << 1.0 << 1.0 << false << true;
    QTest::newRow("enabled true") << "enabled" << QVariantList{true} << false << 1.0 << 1.0 << true << true;
    QTest::newRow("enabled 0.0") << "enabled" << QVariantList{0.0} << true << 1.0 << 1.0 << false << true;
    QTest::newRow("enabled 0.5") << "enabled" << QVariantList{0.5} << false << 1.0 << 1.0 << true << true;
    QTest::newRow("enabled int 1: flag only") << "enabled" << QVariantList{1} << false << 1.0 << 1.0 << false << true;
    QTest::newRow("enabled text 1: flag only")
        << "enabled" << QVariantList{"1"} << false << 1.0 << 1.0 << false << true;
    QTest::newRow("enabled two values") << "enabled" << QVariantList{true, true} << false << 1.0 << 1.0 << false
                                        << false;
    // A name these rows do not handle changes nothing and leaves the flag down.
    QTest::newRow("another name") << "speed" << QVariantList{0.5} << true << 1.0 << 1.0 << true << false;
}

void TestLayer::controlValues()
{
    QFETCH(QString, name);
    QFETCH(QVariantList, values);
    QFETCH(bool, enabledBefore);
    Layer layer;
    layer.setEnabled(enabledBefore);
    // The flag is cleared first, so the row shows whether the message raised it.
    layer.setUpdate(false);
    // The whole path is built from the name, and the name alone is passed as the part that is
    // left.
    layer.control("/layers/x/" + name, name, values);
    QTEST(layer.opacity(), "opacity");
    QTEST(layer.opacityScale(), "opacityScale");
    QTEST(layer.isEnabled(), "enabled");
    QTEST(layer.updateFlag(), "update");
}

void TestLayer::controlByPath_data()
{
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("changed");

    // Group (index 1) comes before the top-level Layer 1 (index 0), so a bare
    // "Layer 1" finds the one inside Group first.
    QTest::newRow("nested first") << "Layer 1/opacity" << QVariantList{0.5} << "Group/Layer 1";
    QTest::newRow("through the group") << "Group/Layer 1/enabled" << QVariantList{false} << "Group/Layer 1";
    QTest::newRow("only below the group") << "Group/Layer 2/opacity" << QVariantList{0.5} << "Group/Layer 2";
    QTest::newRow("the group") << "Group/opacity-scale" << QVariantList{0.25} << "Group";
    QTest::newRow("top level") << "Solo/opacity" << QVariantList{0.5} << "Solo";
    // With no layer names in the path, the root takes the message itself.
    QTest::newRow("the root") << "opacity" << QVariantList{0.5} << "layers";
    // When every part is a layer name, nothing is left to send and no layer changes.
    QTest::newRow("names only") << "Group/Layer 1" << QVariantList{0.5} << "";
    // The walk stops at the root, whose control gets "Nobody/opacity" and changes nothing.
    QTest::newRow("unknown name") << "Nobody/opacity" << QVariantList{0.5} << "";
}

// Walks the names below "/layers" from the root, each found depth-first below
// the previous one, and hands the rest to the layer reached.
void TestLayer::controlByPath()
{
    QFETCH(QString, rest);
    QFETCH(QVariantList, values);
    QFETCH(QString, changed);

    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    root->setObjectName("layers");
    // The keys are the path strings that the changed column names.
    QHash<QString, QSharedPointer<Layer>> layers{{"layers", root}};
    layers["Group"] = makeLayer("Group", root, 1);
    layers["Layer 1"] = makeLayer("Layer 1", root, 0);
    layers["Solo"] = makeLayer("Solo", root, 2);
    // A second layer named Layer 1, below Group, which makes the bare name ambiguous.
    layers["Group/Layer 1"] = makeLayer("Layer 1", layers["Group"], 0);
    layers["Group/Layer 2"] = makeLayer("Layer 2", layers["Group"], 1);

    // Skipping empty parts means a doubled or trailing slash adds no step to the walk.
    QStringList parts = rest.split('/', Qt::SkipEmptyParts);
    QSharedPointer<Layer> current = root;
    while (!parts.isEmpty()) {
        QSharedPointer<Layer> found = current->findChildLayer(parts.first()).dynamicCast<Layer>();
        if (!found)
            break;
        current = found;
        parts.removeFirst();
    }
    if (!parts.isEmpty())
        current->control("/layers/" + rest, parts.join('/'), values);

    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        const Layer &layer = *it.value();
        // Untouched means all three still hold their defaults: opacity 1, scale 1 and enabled.
        const bool untouched = layer.opacity() == 1.0 && layer.opacityScale() == 1.0 && layer.isEnabled();
        // Exactly the layer under the changed key differs. An empty key therefore means every
        // layer must be untouched.
        QVERIFY2(untouched == (it.key() != changed), qPrintable(it.key()));
    }
}

void TestLayer::controlPathIsTheObjectNames()
{
    Layer layer;
    layer.setObjectName("Layer 3");
    // The path is rebuilt only on this call, which is why it is called again after the parent
    // changes.
    layer.updateControlPath();
    QCOMPARE(layer.controlPath(), QString("/Layer 3"));
    QObject outer;
    outer.setObjectName("outer");
    layer.setParent(&outer);
    layer.updateControlPath();
    QCOMPARE(layer.controlPath(), QString("/outer/Layer 3"));
    // outer is destroyed before layer and would delete its QObject children, so the stack layer is
    // detached first.
    layer.setParent(nullptr);
}

void TestLayer::settersAndTheUpdateFlag()
{
    Layer layer;
    // Defaults: no index (-1) and blend mode.
    QCOMPARE(layer.layerIndex(), -1);
    QCOMPARE(layer.layerMode(), LayerModeBlend);
    // None of these setters raises the update flag. Setting the layer mode through the meta-object
    // does, and so does invoking updateLayer.
    layer.setUpdate(false);
    layer.setOpacity(0.5);
    layer.setOpacityScale(0.5);
    layer.setSpeed(0.5);
    layer.setEnabled(false);
    layer.setLayerIndex(3);
    QVERIFY(!layer.updateFlag());
    QVERIFY(QMetaObject::invokeMethod(&layer, "setLayerMode", Q_ARG(LayerMode, LayerModeOverlay)));
    QCOMPARE(layer.layerMode(), LayerModeOverlay);
    QVERIFY(layer.updateFlag());
    layer.setUpdate(false);
    QVERIFY(QMetaObject::invokeMethod(&layer, "updateLayer"));
    QVERIFY(layer.updateFlag());
}

// Each row sets up a group of count children under a crossfade and ticks the root at the given
// times. Where the rows show it, layer1 gets 1 - mix and layer2 gets mix: mix 0.95 gives 0.05 and
// 0.95. A mix run past 1 moves on to the next pair of children.
void TestLayer::crossfade_data()
{
    const double no = qQNaN();
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<int>("layer1");
    QTest::addColumn<int>("layer2");
    QTest::addColumn<double>("mix");
    QTest::addColumn<QList<qint64>>("times");
    // Per tick and child (in live-children order): the opacity scale it was
    // given in that tick's pass, or NaN where it was not updated.
    QTest::addColumn<Expectations>("expected");

    // 1.5 seconds adds 0.15 to 0.95, so the fade passes its end and the next pair (children 1 and
    // 2) stands at 0.1.
    QTest::newRow("ten-second fade passes its end")
        << 0.9 << 3 << -1 << 0 << 1 << 0.95 << QList<qint64>{0, 1500} << Expectations{{0.05, 0.95, no}, {no, 0.9, 0.1}};
    QTest::newRow("one-second fade")
        << 0.99 << 3 << -1 << 0 << 1 << 0.0 << QList<qint64>{0, 250, 1000, 1250, 2500}
        << Expectations{{1.0, 0.0, no}, {0.75, 0.25, no}, {0.0, 1.0, no}, {no, 0.75, 0.25}, {no, 0.5, 0.5}};
    QTest::newRow("last child fades to the first")
        << 0.99 << 3 << -1 << 2 << 0 << 0.5 << QList<qint64>{0, 750} << Expectations{{0.5, no, 0.5}, {0.75, 0.25, no}};
    QTest::newRow("clock backwards") << 0.9 << 2 << -1 << 0 << 1 << 0.5 << QList<qint64>{1000, 0}
                                     << Expectations{{0.4, 0.6}, {0.5, 0.5}};
    QTest::newRow("huge mix") << 0.9 << 7 << -1 << 0 << 1 << 1e300 << QList<qint64>{0}
                              << Expectations{{no, 1.0, 0.0, no, no, no, no}};
    // Positions wrap around the three children: -1 is child 2, which takes 1 - 0.25 = 0.75, and -3
    // is child 0, which takes 0.25.
    QTest::newRow("negative positions") << 0.9 << 3 << -1 << -1 << -3 << 0.25 << QList<qint64>{0}
                                        << Expectations{{0.25, no, 0.75}};
    // A disabled child is not updated, even as layer2.
    QTest::newRow("disabled child") << 0.9 << 3 << 1 << 0 << 1 << 0.5 << QList<qint64>{0}
                                    << Expectations{{0.5, no, no}};
    QTest::newRow("single child: no fade")
        << 0.9 << 1 << -1 << 0 << 1 << 0.5 << QList<qint64>{0} << Expectations{{1.0}};
    // With speed 0 there is no fade: every enabled child is updated at full scale, and the
    // disabled one is not.
    QTest::newRow("speed 0: every enabled child")
        << 0.0 << 3 << 2 << 0 << 1 << 0.5 << QList<qint64>{0} << Expectations{{1.0, 1.0, no}};
}

void TestLayer::crossfade()
{
    QFETCH(double, speed);
    QFETCH(int, count);
    QFETCH(int, disabled);
    QFETCH(int, layer1);
    QFETCH(int, layer2);
    QFETCH(double, mix);
    QFETCH(QList<qint64>, times);
    QFETCH(Expectations, expected);

    // The update passes draw, so they need the fixture's context current.
    QVERIFY(mGl.makeCurrent());
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> group = makeLayer("group", root, 0);
    setFade(*group, speed, layer1, layer2, mix);
    QList<QSharedPointer<CountingLayer>> children;
    for (int i = 0; i < count; ++i) {
        // Live-children order is by descending index.
        children.append(makeLayer<CountingLayer>(QString("child %1").arg(i), group, count - i));
        children.last()->setEnabled(i != disabled);
    }

    for (int tick = 0; tick < times.size(); ++tick) {
        // A snapshot of each child's count and scale before the tick, so the tick's own effect can
        // be checked.
        QVector<int> updatesBefore;
        QVector<double> scalesBefore;
        for (const QSharedPointer<CountingLayer> &child : children) {
            updatesBefore.append(child->mUpdates);
            scalesBefore.append(child->opacityScale());
        }
        // Only the root is ticked; the group and its children are reached through it.
        root->update(&mViewport, times.at(tick));
        for (int i = 0; i < count; ++i) {
            const double scale = expected.at(tick).at(i);
            const QByteArray where = QString("tick %1, child %2").arg(tick).arg(i).toLatin1();
            // NaN means the tick must leave that child alone: no update and no change of scale.
            if (std::isnan(scale)) {
                QVERIFY2(children.at(i)->mUpdates == updatesBefore.at(i), where);
                QVERIFY2(children.at(i)->opacityScale() == scalesBefore.at(i), where);
            } else {
                QVERIFY2(children.at(i)->mUpdates == updatesBefore.at(i) + 1, where);
                QVERIFY2(qAbs(children.at(i)->opacityScale() - scale) < 1e-9, where);
            }
        }
    }
    // The mix must stay a finite number, even after a mix of 1e300.
    QVERIFY(std::isfinite(group->crossfade().mix()));
}

// A hung layer gets its mask on its first update pass; the root without a parent gets none.
void TestLayer::defaultMaskCoversThePicture()
{
    QVERIFY(mGl.makeCurrent());
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> layer = makeLayer("layer", root, 0);
    QVERIFY(!layer->mask());
    root->update(&mViewport, 40);
    QVERIFY(!root->mask());

    QSharedPointer<InterfaceLayer> mask = layer->mask();
    QVERIFY(mask);
    QSharedPointer<LayerBase> maskLayer = mask.dynamicCast<LayerBase>();
    QVERIFY(maskLayer);
    // The mask is a LayerBase but not a Layer, holding one finished white polygon that covers the
    // unit square in two triangles.
    QVERIFY(!mask.dynamicCast<Layer>());
    QList<QSharedPointer<Tool>> shapes;
    maskLayer->tools(shapes);
    QCOMPARE(shapes.size(), 1);
    const QSharedPointer<Tool> polygon = shapes.first();
    // The class name is compared through a factory-made polygon, so it is the class the factory
    // registers under that name.
    QCOMPARE(polygon->metaObject()->className(), ToolFactory::create("ToolPolygon")->metaObject()->className());
    QVERIFY(polygon->isFinished());
    QCOMPARE(polygon->brush().colour1(), QColor(Qt::white));
    QCOMPARE(polygon->triangleCount(), 2);
    const QList<QPointF> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < corners.size(); ++i)
        QCOMPARE(polygon->point(i), corners.at(i));

    // The mask is made once.
    root->update(&mViewport, 80);
    QCOMPARE(layer->mask(), mask);
}

void TestLayer::maskKnownToCoverThePicture_data()
{
    // Each row makes one change to the mask after the first pass; covers is whether the layer
    // still knows its mask covers the picture after a second pass.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("covers");
    QTest::newRow("none") << "" << true;
    QTest::newRow("redrawn at another size") << "resize" << true;
    QTest::newRow("shape added") << "add" << false;
    QTest::newRow("shape hidden") << "hide" << false;
    QTest::newRow("shape removed") << "clear" << false;
    QTest::newRow("corner moved") << "corner" << false;
    QTest::newRow("shape moved") << "translate" << false;
    QTest::newRow("colour changed") << "colour" << false;
    QTest::newRow("mask read before the first update") << "record" << false;
}

void TestLayer::maskKnownToCoverThePicture()
{
    QFETCH(QString, change);
    QFETCH(bool, covers);
    QVERIFY(mGl.makeCurrent());
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> layer = makeLayer("layer", root, 0);
    // Nothing is known to cover before the first pass.
    QVERIFY(!layer->maskCoversPicture());
    // A record read before the first pass gives the layer an empty mask of its own, which covers
    // nothing.
    if (change == "record")
        setFade(*layer, 0.0, 0, 0, 0.0);
    root->update(&mViewport, 40);
    QSharedPointer<LayerBase> mask = layer->mask().dynamicCast<LayerBase>();
    QVERIFY(mask);
    QList<QSharedPointer<Tool>> shapes;
    mask->tools(shapes);
    // value(0) gives null when the mask has no shapes. In the record row no branch below uses the
    // shape.
    const QSharedPointer<Tool> shape = shapes.value(0);
    if (change == "resize") {
        mViewport.setRect(0, 0, 6, 4);
    } else if (change == "add") {
        QSharedPointer<Tool> added = QSharedPointer<Tool>::create();
        added->finishEditing();
        mask->addTool(added);
    } else if (change == "hide") {
        mask->setToolVisible(shape, false);
    } else if (change == "clear") {
        mask->clear(false);
    } else if (change == "corner") {
        shape->setPoint(2, QPointF(0.5, 1));
    } else if (change == "translate") {
        shape->translate(QPointF(0.25, 0));
    } else if (change == "colour") {
        shape->brush().setColor1(QColor(200, 200, 200));
    }
    // Changes made on the shape itself do not go through the mask layer, so its flag is raised by
    // hand before the second pass.
    mask->setUpdate(true);
    root->update(&mViewport, 80);
    // The viewport is put back before the compare, which returns from the test when it fails.
    mViewport.setRect(0, 0, 8, 8);
    QCOMPARE(layer->maskCoversPicture(), covers);
}

void TestLayer::maskFromRecordStaysAsRead()
{
    QVERIFY(mGl.makeCurrent());
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> layer = makeLayer("layer", root, 0);
    // Reading the record gives the layer a mask at once. The pass that follows keeps that mask, as
    // read, instead of making the default one.
    setFade(*layer, 0.0, 0, 0, 0.0);
    QSharedPointer<InterfaceLayer> mask = layer->mask();
    QVERIFY(mask);
    root->update(&mViewport, 40);
    QCOMPARE(layer->mask(), mask);
    QList<QSharedPointer<Tool>> shapes;
    mask.dynamicCast<LayerBase>()->tools(shapes);
    QVERIFY(shapes.isEmpty());
}

void TestLayer::clearKeepsMasks()
{
    QVERIFY(mGl.makeCurrent());
    QSharedPointer<Layer> root = QSharedPointer<Layer>::create();
    QSharedPointer<Layer> parent = makeLayer("parent", root, 0);
    QSharedPointer<Layer> child = makeLayer("child", parent, 0);
    // The disabled child also gets a pass of its own, so it has a mask whatever the parent's pass
    // does with a disabled child.
    child->setEnabled(false);
    root->update(&mViewport, 40);
    child->update(&mViewport, 40);
    for (const QSharedPointer<Layer> &layer : {parent, child}) {
        QSharedPointer<Tool> shape = QSharedPointer<Tool>::create();
        shape->finishEditing();
        layer->addTool(shape);
    }
    const auto count = [](const QSharedPointer<InterfaceLayer> &layer) {
        QList<QSharedPointer<Tool>> shapes;
        layer.dynamicCast<LayerBase>()->tools(shapes);
        return shapes.size();
    };

    parent->setUpdate(false);
    // Clearing with false empties only the parent's own shapes: the child keeps its shape, and the
    // update flag is raised.
    parent->clear(false);
    QCOMPARE(count(parent), 0);
    QCOMPARE(count(child), 1);
    QVERIFY(parent->updateFlag());

    // Invoked with no argument, the clear reaches the child too, while each mask keeps its one
    // shape.
    QVERIFY(QMetaObject::invokeMethod(parent.data(), "clear"));
    QCOMPARE(count(child), 0);
    QCOMPARE(count(parent->mask()), 1);
    QCOMPARE(count(child->mask()), 1);
}

// Makes LayerTreeTestApp the application object, which app() relies on.
QUENWICK_TEST_MAIN_WITH(LayerTreeTestApp, TestLayer)
#include "tst_layer.moc"
