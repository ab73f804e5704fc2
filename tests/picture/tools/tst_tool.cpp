/*
 * Checks the base shape class through TestShape, a subclass whose geometry the test sets directly.
 * It covers construction state, brush sharing until editing is finished, cloning, the factory,
 * bounds and hit tests, and handle hit tests and painting. Both record forms are covered too.
 * Stream records are compared against bytes laid out by hand with big-endian 32-bit fields and
 * 4-byte floats for record versions 100 to 104, so writer and reader are each held to a fixed
 * layout. Foreign or damaged records must leave the shape untouched and log specific warnings, and
 * a claimed triangle count is capped at what the geometry draws.
 */
#include "app/app.h"
#include "picture/tools/toolfactory.h"
#include "picture/tools/toolview.h"
#include "testenvironment.h"
#include "testshape.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <cstring>

class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void newShapeState();
    void followsMainBrushUntilFinished();
    void copyIsDetachedFinishedAndNotUndoable();
    void factoryBuildsRegisteredClasses();
    void bounds_data();
    void bounds();
    void contains_data();
    void contains();
    void translateMovesTheTransformOnly();
    void hitHandle_data();
    void hitHandle();
    void paintHandles_data();
    void paintHandles();
    void paintClearFillsWidgetsOnly();
    void settingsRoundTrip();
    void settingsWithoutKeys();
    void streamRoundTrip_data();
    void streamRoundTrip();
    void writerMatchesHandMadeBytes();
    void handMadeRecordReads_data();
    void handMadeRecordReads();
    void otherRecordsLeaveTheShape_data();
    void otherRecordsLeaveTheShape();
    void damagedRecordIsRejected_data();
    void damagedRecordIsRejected();
    void recordIndexOutsideTheArrayIsReported();
    void claimedTriangleCount_data();
    void claimedTriangleCount();
};

namespace {

// Corners in order around a square of side 0.4; as GL_TRIANGLES without indices only the first
// three form a triangle, while as GL_QUADS the whole square is split along the diagonal from (0.2,
// 0.2) to (0.6, 0.6).
const QPolygonF square({QPointF(0.2, 0.2), QPointF(0.6, 0.2), QPointF(0.6, 0.6), QPointF(0.2, 0.6)});

// Four bytes with the most significant first, the order in which QDataStream writes a quint32 by
// default.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// memcpy takes the float's bit pattern without converting its value.
QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    return be32(bits);
}

// The fields of a record in the order handMade writes them; the defaults describe one triangle of
// three vertices.
struct Record
{
    quint32 primitive = GL_TRIANGLES;
    quint32 triangles = 1;
    quint32 vertexCount = 3;
    QVector<float> vertices;
    QUuid uuid;
    bool visible = false;
    // Written only from version 104 on.
    QVector<int> indices;
};

// A "TOOL" record laid out by hand, with 4-byte floats as old pictures hold them.
QByteArray handMade(quint32 version, const Record &r, const QByteArray &brush)
{
    // The magic is the four bytes themselves, with no length in front.
    QByteArray bytes("TOOL");
    // Version, primitive, triangle count and vertex count, then the float count, as QDataStream
    // prefixes a QVector; the floats therefore start at byte 24.
    bytes += be32(version) + be32(r.primitive) + be32(r.triangles) + be32(r.vertexCount);
    bytes += be32(quint32(r.vertices.size()));
    for (float value : r.vertices)
        bytes += floatBytes(value);
    // The uuid is 16 bytes, so with 30 floats the visibility byte sits at 24 + 120 + 16.
    if (version >= 101)
        bytes += r.uuid.toRfc4122();
    if (version >= 102)
        bytes += char(r.visible ? 1 : 0);
    // The count and each index are 32 bits, which puts the count at byte 161 for three vertices.
    if (version >= 104) {
        bytes += be32(quint32(r.indices.size()));
        for (int index : r.indices)
            bytes += be32(quint32(index));
    }
    // The brush is serialised separately and appended last.
    return bytes + brush;
}

QByteArray brushBytes(const Brush &brush)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Qt_4_0 matches the version the tests' readers set for hand-made records.
    out.setVersion(QDataStream::Qt_4_0);
    brush.save(out);
    return bytes;
}

Record triangleRecord()
{
    Record r;
    r.uuid = QUuid::createUuid();
    // Three vertices of ten floats each: the position followed by the same eight fixed values for
    // every vertex.
    for (const QPointF &p : {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9)})
        r.vertices << float(p.x()) << float(p.y()) << 0.5f << 0.25f << 0 << 1 << 0.75f << 0.125f << 0 << 1;
    r.indices = {0, 1, 2};
    return r;
}

// Picture and mapping units both map to widget pixels at 40 per unit, so a 40 × 40 image covers
// the unit square; the cursor is given in picture units.
class TestView : public ToolView
{
public:
    QTransform pictureToWidget() const override { return QTransform::fromScale(40, 40); }
    QTransform mappingToWidget() const override { return QTransform::fromScale(40, 40); }
    QPointF cursorPosition() const override { return mCursor; }
    QPointF mCursor;
};

class ClearedWidget : public QWidget
{
public:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A default-built shape paints the clear, with this widget as the painter's device.
        Tool().paintClear(&painter);
    }
};

} // namespace

void TestTool::newShapeState()
{
    // No OpenGL context exists in this process: building a shape needs none.
    QVERIFY(!QOpenGLContext::currentContext());
    Brush main;
    Tool shape(main);
    // While the shape is unfinished, it shares the main brush's data instead of holding its own.
    QCOMPARE(shape.brush().data(), main.data());
    QVERIFY(!shape.uuid().isNull());
    // Every shape gets its own non-null uuid.
    QVERIFY(shape.uuid() != Tool().uuid());
    QVERIFY(!shape.isFinished());
    QVERIFY(!shape.canUndo());
    QVERIFY(shape.isVisible());
    QVERIFY(shape.transform().isIdentity());
    QVERIFY(shape.vertices().isEmpty());
    QVERIFY(shape.indices().isEmpty());
    QVERIFY(shape.bounds().isNull());
    QCOMPARE(shape.name(), QString("Tool"));
    // A shape built without a brush does not share the main brush's data.
    QVERIFY(Tool().brush().data() != main.data());
    // Drawing without a current context does nothing.
    shape.draw(nullptr);

    // The meta-object answers to both the interface id and QOpenGLFunctions, so casts through
    // either name find the shape.
    QObject *object = &shape;
    QCOMPARE(qobject_cast<InterfaceTool *>(object), static_cast<InterfaceTool *>(&shape));
    QVERIFY(object->qt_metacast(InterfaceTool_iid));
    QVERIFY(object->qt_metacast("QOpenGLFunctions"));
}

void TestTool::followsMainBrushUntilFinished()
{
    Brush main;
    Tool shape(main);
    // A change to the main brush reaches the shape, since the two share data.
    main.setColor1(Qt::red);
    QCOMPARE(shape.brush().colour1(), QColor(Qt::red));
    // Finishing detaches the brush: the red set before stays, and the later blue no longer reaches
    // it.
    shape.finishEditing();
    QVERIFY(shape.isFinished());
    QVERIFY(shape.brush().data() != main.data());
    main.setColor1(Qt::blue);
    QCOMPARE(shape.brush().colour1(), QColor(Qt::red));
    shape.resumeEditing();
    QVERIFY(!shape.isFinished());
}

void TestTool::copyIsDetachedFinishedAndNotUndoable()
{
    Brush main;
    main.setColor1(Qt::green);
    TestShape shape(main);
    shape.setGeometry(GL_QUADS, square, {0, 1, 2, 3});
    shape.translate(QPointF(0.1, 0.2));
    shape.setVisible(false);
    shape.setCanUndo(true);
    shape.mLabel = QStringLiteral("original");

    // clone() returns an owning interface pointer, which the scoped pointer deletes.
    QScopedPointer<InterfaceTool> copied(shape.clone());
    // The clone must be of the same subclass and carry its own field mLabel.
    auto *copy = dynamic_cast<TestShape *>(copied.data());
    QVERIFY(copy);
    // A copy is finished and not undoable, whatever the source is, and gets a new uuid.
    QVERIFY(copy->isFinished());
    QVERIFY(!copy->canUndo());
    QVERIFY(copy->uuid() != shape.uuid());
    QCOMPARE(copy->vertices(), shape.vertices());
    QCOMPARE(copy->indices(), shape.indices());
    QCOMPARE(copy->vertexCount(), shape.vertexCount());
    QCOMPARE(copy->primitive(), shape.primitive());
    QCOMPARE(copy->transform(), shape.transform());
    QCOMPARE(copy->transformInverse(), shape.transformInverse());
    QCOMPARE(copy->bounds(), shape.bounds());
    QCOMPARE(copy->isVisible(), false);
    QCOMPARE(copy->mLabel, QString("original"));

    // Its brush is its own: recolouring it leaves the original and the main brush.
    QVERIFY(copy->brush().data() != shape.brush().data());
    QCOMPARE(copy->brush().colour1(), QColor(Qt::green));
    copy->brush().setColor1(Qt::yellow);
    QCOMPARE(shape.brush().colour1(), QColor(Qt::green));
    QCOMPARE(main.colour1(), QColor(Qt::green));
    // Cloning leaves the source unfinished and undoable.
    QVERIFY(!shape.isFinished());
    QVERIFY(shape.canUndo());
}

void TestTool::factoryBuildsRegisteredClasses()
{
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("TestShape"));
    QVERIFY(qobject_cast<TestShape *>(shape.data()));
    // Lookup is case-sensitive, so the lowercase name finds nothing.
    QVERIFY(!ToolFactory::create(QStringLiteral("testshape")));
    QVERIFY(!ToolFactory::create(QStringLiteral("ToolUnknown")));
    // A second registration of the same class warns and returns false, while the first one keeps
    // working.
    QTest::ignoreMessage(QtWarningMsg, "Shape class \"TestShape\" is registered twice");
    QVERIFY(!ToolFactory::registerClass<TestShape>());
    QVERIFY(qobject_cast<TestShape *>(ToolFactory::create(QStringLiteral("TestShape")).data()));
}

void TestTool::bounds_data()
{
    QTest::addColumn<QPolygonF>("positions");
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("none") << QPolygonF() << 0 << QRectF();
    // A single vertex gives a zero-size rect at that point, which QRectF counts as null like the
    // empty one.
    QTest::newRow("one vertex") << QPolygonF({QPointF(0.3, 0.4)}) << 1 << QRectF(0.3, 0.4, 0, 0);
    QTest::newRow("square") << square << 4 << QRectF(0.2, 0.2, 0.4, 0.4);
    // The whole array counts, not the vertex count.
    QTest::newRow("beyond the count") << QPolygonF({QPointF(0.5, 0.5), QPointF(0.25, 0.75), QPointF(1, 0)}) << 1
                                      << QRectF(0.25, 0, 0.75, 0.75);
}

void TestTool::bounds()
{
    QFETCH(QPolygonF, positions);
    QFETCH(int, vertexCount);
    QFETCH(QRectF, expected);
    TestShape shape;
    shape.setGeometry(GL_TRIANGLES, positions, {}, vertexCount);
    // Compared through single precision, as the array holds the positions.
    const QRectF b = shape.bounds();
    QCOMPARE(float(b.left()), float(expected.left()));
    QCOMPARE(float(b.top()), float(expected.top()));
    QCOMPARE(float(b.right()), float(expected.right()));
    QCOMPARE(float(b.bottom()), float(expected.bottom()));
    // isNull must agree as well, which the one-vertex row makes true on both sides.
    QCOMPARE(b.isNull(), expected.isNull());
}

void TestTool::contains_data()
{
    QTest::addColumn<int>("primitive");
    QTest::addColumn<QPolygonF>("positions");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("expected");
    // Strip order gives triangles 0-1-2 and 1-2-3; the second covers x + y ≥ 0.8 within the
    // square.
    const QPolygonF strip({QPointF(0.2, 0.2), QPointF(0.2, 0.6), QPointF(0.6, 0.2), QPointF(0.6, 0.6)});
    QTest::newRow("quad inside") << GL_QUADS << square << QVector<int>() << QPointF(0.3, 0.5) << true;
    // (0.4, 0.4) lies on the diagonal that both triangles of the quad share, which counts as
    // outside.
    QTest::newRow("quad shared edge") << GL_QUADS << square << QVector<int>() << QPointF(0.4, 0.4) << false;
    QTest::newRow("quad corner") << GL_QUADS << square << QVector<int>() << QPointF(0.2, 0.2) << false;
    QTest::newRow("outside bounds") << GL_QUADS << square << QVector<int>() << QPointF(0.7, 0.4) << false;
    QTest::newRow("triangle inside") << GL_TRIANGLES << square << QVector<int>() << QPointF(0.5, 0.3) << true;
    // (0.3, 0.5) lies inside the bounds but in the half that only the unused fourth vertex would
    // cover.
    QTest::newRow("triangle, bounds only") << GL_TRIANGLES << square << QVector<int>() << QPointF(0.3, 0.5) << false;
    QTest::newRow("four indices, first triangle")
        << GL_TRIANGLES << square << QVector<int>{0, 1, 2, 3} << QPointF(0.5, 0.3) << true;
    // Of four indices, only the first three make a triangle, and the dangling fourth is ignored.
    QTest::newRow("four indices, one triangle only")
        << GL_TRIANGLES << square << QVector<int>{0, 1, 2, 3} << QPointF(0.3, 0.5) << false;
    // The second triangle, 2-3-0, covers the half where x < y.
    QTest::newRow("indexed second triangle")
        << GL_TRIANGLES << square << QVector<int>{0, 1, 2, 2, 3, 0} << QPointF(0.3, 0.5) << true;
    QTest::newRow("strip second triangle") << GL_TRIANGLE_STRIP << strip << QVector<int>() << QPointF(0.5, 0.5) << true;
    // Two vertices form no triangle.
    QTest::newRow("strip of two") << GL_TRIANGLE_STRIP << QPolygonF(QVector<QPointF>{strip[0], strip[1]})
                                  << QVector<int>() << QPointF(0.2, 0.4) << false;
    QTest::newRow("points never hit") << GL_POINTS << square << QVector<int>() << QPointF(0.3, 0.5) << false;
    // Indices from a damaged record: triangles reaching outside the array are skipped.
    QTest::newRow("bad index skipped, good triangle hit")
        << GL_TRIANGLES << square << QVector<int>{0, 1, 7, 0, 1, 2} << QPointF(0.5, 0.3) << true;
    QTest::newRow("only triangle has a bad index")
        << GL_TRIANGLES << square << QVector<int>{0, 1, 2, 2, 3, 9} << QPointF(0.3, 0.5) << false;
    // The triangle with -1 is skipped, and 1-2-3 contains (0.5, 0.5).
    QTest::newRow("negative index") << GL_TRIANGLE_STRIP << strip << QVector<int>{-1, 1, 2, 3} << QPointF(0.5, 0.5)
                                    << true;
    QTest::newRow("negative index only") << GL_TRIANGLES << square << QVector<int>{0, 1, -2} << QPointF(0.5, 0.3)
                                         << false;
}

void TestTool::contains()
{
    QFETCH(int, primitive);
    QFETCH(QPolygonF, positions);
    QFETCH(QVector<int>, indices);
    QFETCH(QPointF, point);
    QFETCH(bool, expected);
    TestShape shape;
    shape.setGeometry(primitive, positions, indices);
    QCOMPARE(shape.contains(point), expected);
}

void TestTool::translateMovesTheTransformOnly()
{
    TestShape shape;
    shape.setGeometry(GL_QUADS, square);
    const QVector<float> vertices = shape.vertices();
    const QRectF bounds = shape.bounds();
    // Two moves of 0.1 compose into 0.2 on the transform, while the vertices and bounds stay put.
    shape.translate(QPointF(0.1, 0));
    shape.translate(QPointF(0.1, 0));
    QCOMPARE(shape.vertices(), vertices);
    QCOMPARE(shape.bounds(), bounds);
    QCOMPARE(shape.transform().map(QPointF(0.2, 0.2)), QPointF(0.4, 0.2));
    // A pointer over the moved shape hits it once mapped back into shape space.
    const QPointF pointer(0.75, 0.3);
    QVERIFY(!shape.contains(pointer));
    QVERIFY(shape.contains(shape.transformInverse().map(pointer)));
}

void TestTool::hitHandle_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("expected");
    // Handle at (0.5, 0.5), half size (0.125, 0.25).
    QTest::newRow("centre") << QPointF(0.5, 0.5) << true;
    QTest::newRow("right edge") << QPointF(0.625, 0.5) << true;
    // Edges count as hits: the point is at 0.5 - 0.125 and 0.5 - 0.25.
    QTest::newRow("corner") << QPointF(0.375, 0.25) << true;
    QTest::newRow("beyond right") << QPointF(0.6251, 0.5) << false;
    QTest::newRow("beyond bottom") << QPointF(0.5, 0.7501) << false;
    // y lies within 0.25 to 0.75, but x is below 0.375.
    QTest::newRow("within height, beyond width") << QPointF(0.3, 0.7) << false;
}

void TestTool::hitHandle()
{
    QFETCH(QPointF, point);
    QFETCH(bool, expected);
    // The two-argument form takes the half size from the app, so both calls must agree.
    App::instance()->setHandleSize(QSizeF(0.125, 0.25));
    QCOMPARE(Tool::hitHandle(point, QPointF(0.5, 0.5)), expected);
    QCOMPARE(Tool::hitHandle(point, QPointF(0.5, 0.5), 0.125, 0.25), expected);
}

void TestTool::paintHandles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<bool>("filled");
    // Handles of half size 3 pixels in a 40 × 40 view of the picture; the
    // square one at (10, 10) spans pixels 7 to 13.
    QTest::newRow("square under cursor") << "square" << QPointF(13, 10) << QPoint(10, 10) << true;
    // Cursor x 14 is one pixel beyond the span of 7 to 13.
    QTest::newRow("square, cursor a pixel right") << "square" << QPointF(14, 10) << QPoint(10, 10) << false;
    QTest::newRow("diamond under cursor") << "diamond" << QPointF(31, 31) << QPoint(30, 30) << true;
    // At (32.5, 32.5), the cursor lies within 3 pixels on each axis, but 5 pixels from the centre
    // summed over both, so it is outside the diamond.
    QTest::newRow("diamond, cursor off its corner") << "diamond" << QPointF(32.5, 32.5) << QPoint(30, 30) << false;
    // The handle at (0.25, 0.25) moved by 0.25 in x lands at (0.5, 0.25), which is pixel (20, 10).
    QTest::newRow("moved shape") << "moved" << QPointF(20, 10) << QPoint(20, 10) << true;
    QTest::newRow("moved shape, old place") << "moved" << QPointF(10, 10) << QPoint(20, 10) << false;
    // The mapping point (0.5, 0.75) lands at pixel (20, 30), and y 34 is one pixel past its span
    // of 27 to 33.
    QTest::newRow("mapping under cursor") << "mapping" << QPointF(20, 30) << QPoint(20, 30) << true;
    QTest::newRow("mapping, cursor a pixel below") << "mapping" << QPointF(20, 34) << QPoint(20, 30) << false;
}

void TestTool::paintHandles()
{
    QFETCH(QString, kind);
    QFETCH(QPointF, cursor);
    QFETCH(QPoint, centre);
    QFETCH(bool, filled);
    TestShape shape;
    // Diamond rows use a handle built with true at (0.75, 0.75); every other kind uses one built
    // with false at (0.25, 0.25).
    if (kind == "diamond")
        shape.mHandles = {HandlePoint(QPointF(0.75, 0.75), true)};
    else
        shape.mHandles = {HandlePoint(QPointF(0.25, 0.25), false)};
    shape.mMapping = {QPointF(0.5, 0.75)};
    if (kind == "moved")
        shape.translate(QPointF(0.25, 0));
    TestView view;
    // The cursor rows are in pixels, so dividing by the view's scale of 40 gives picture units.
    view.mCursor = cursor / 40;

    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The red pen shows as the outline of a handle not under the cursor.
    painter.setPen(Qt::red);
    if (kind == "mapping")
        shape.paintMappingHandles(&view, &painter, QSizeF(3, 3));
    else
        shape.paintHandles(&view, &painter, QSizeF(3, 3));
    painter.end();

    int white = 0;
    int red = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb pixel = image.pixel(x, y);
            white += pixel == qRgb(255, 255, 255);
            red += pixel == qRgb(255, 0, 0);
            // Nothing is painted outside the handle.
            if (qAbs(x - centre.x()) > 4 || qAbs(y - centre.y()) > 4)
                QCOMPARE(pixel, qRgb(0, 0, 0));
        }
    }
    // A handle under the cursor is filled white with no red; otherwise, only its red outline shows
    // and its centre stays black.
    QCOMPARE(image.pixel(centre), filled ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QCOMPARE(white > 0, filled);
    QCOMPARE(red > 0, !filled);
}

void TestTool::paintClearFillsWidgetsOnly()
{
    ClearedWidget widget;
    widget.resize(20, 10);
    // On a widget, paintClear fills the whole area black, from corner to corner.
    const QImage grabbed = widget.grab().toImage();
    QCOMPARE(grabbed.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(grabbed.pixel(19, 9), qRgb(0, 0, 0));

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // On a QImage, paintClear leaves the white pixels as they were.
    Tool().paintClear(&painter);
    painter.end();
    QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
}

void TestTool::settingsRoundTrip()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("shape.ini"), QSettings::IniFormat);
    Brush main;
    main.setColor1(QColor(10, 20, 30, 40));
    TestShape written(main);
    // Coordinates with more than six significant digits and a tiny 2e-7 exercise the rounding
    // checked below.
    const QPolygonF positions({QPointF(0.123456789, 0.2), QPointF(0.987654321, 1.0 / 3), QPointF(0.5, 2e-7)});
    written.setGeometry(GL_TRIANGLES, positions, {2, 1, 0});
    written.translate(QPointF(0.25, -0.125));
    written.setVisible(false);
    written.setCanUndo(true);
    written.mLabel = QStringLiteral("label");
    settings.beginGroup("shape");
    written.saveSettings(settings);
    settings.endGroup();
    settings.sync();

    QSettings reading(dir.filePath("shape.ini"), QSettings::IniFormat);
    const QSharedPointer<Tool> tool = ToolFactory::create(QStringLiteral("TestShape"));
    auto *read = qobject_cast<TestShape *>(tool.data());
    QVERIFY(read);
    // Set before loading, so the check below shows that loading clears it.
    read->setCanUndo(true);
    reading.beginGroup("shape");
    read->loadSettings(reading);
    reading.endGroup();

    QCOMPARE(read->primitive(), GL_TRIANGLES);
    QCOMPARE(read->vertexCount(), 3);
    QCOMPARE(read->triangleCount(), written.triangleCount());
    // The uuid read from the file replaces the one the factory gave.
    QCOMPARE(read->uuid(), written.uuid());
    QCOMPARE(read->isVisible(), false);
    QCOMPARE(read->transform(), written.transform());
    QCOMPARE(read->transformInverse(), written.transformInverse());
    QCOMPARE(read->indices(), written.indices());
    QVERIFY(read->isFinished());
    QVERIFY(!read->canUndo());
    QCOMPARE(read->mLabel, QString("label"));
    QCOMPARE(read->brush().colour1(), QColor(10, 20, 30, 40));
    // Vertices come back rounded to six significant digits.
    QCOMPARE(read->vertices().size(), written.vertices().size());
    for (int i = 0; i < written.vertices().size(); ++i)
        QCOMPARE(read->vertices().at(i), QString::number(written.vertices().at(i), 'g', 6).toFloat());
    // Bounds are recomputed from the rounded vertices.
    QCOMPARE(read->bounds().left(), double(read->vertices().at(0)));
}

void TestTool::settingsWithoutKeys()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("shape.ini"), QSettings::IniFormat);
    // The file holds only a vertex count.
    settings.setValue("shape/vertex-count", 4);
    TestShape read;
    // The pattern accepts whatever uuid the shape prints.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Shape \\{.*\\}: vertex count 4 exceeds the 0 vertices of its array; it "
                                            "is not drawn"));
    settings.beginGroup("shape");
    read.loadSettings(settings);
    settings.endGroup();
    // Missing keys give zero, empty and false values rather than the constructor's: the uuid
    // becomes null and the shape invisible.
    QCOMPARE(read.primitive(), 0);
    QCOMPARE(read.triangleCount(), 0);
    // The count of 4 is kept although the array is empty, and such a shape is not drawn.
    QCOMPARE(read.vertexCount(), 4);
    QVERIFY(read.vertices().isEmpty());
    QVERIFY(read.uuid().isNull());
    QVERIFY(!read.isVisible());
    QVERIFY(read.transform().isIdentity());
    QVERIFY(read.bounds().isNull());
}

void TestTool::streamRoundTrip_data()
{
    QTest::addColumn<int>("version");
    // Qt_4_0 writes floats at single precision, and Qt_5_5 writes them at its default precision.
    QTest::newRow("old pictures") << int(QDataStream::Qt_4_0);
    QTest::newRow("Qt 5.5") << int(QDataStream::Qt_5_5);
}

void TestTool::streamRoundTrip()
{
    QFETCH(int, version);
    Brush main;
    main.setColor1(QColor(1, 2, 3, 128));
    TestShape written(main);
    written.setGeometry(GL_TRIANGLE_STRIP, square, {0, 1, 3, 2});
    written.translate(QPointF(0.5, 0.5));
    written.setVisible(false);
    written.mLabel = QStringLiteral("extra");
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(version);
        written.save(out);
    }
    QDataStream in(bytes);
    in.setVersion(version);
    TestShape read;
    // Set before loading, so the check below shows that load clears it.
    read.setCanUndo(true);
    // load returns the record's version, 104.
    QCOMPARE(read.load(in), 104u);
    QCOMPARE(in.status(), QDataStream::Ok);
    // The subclass's mLabel is read back, and no bytes trail the record.
    QVERIFY(in.atEnd());
    QCOMPARE(read.vertices(), written.vertices());
    QCOMPARE(read.indices(), written.indices());
    QCOMPARE(read.primitive(), GL_TRIANGLE_STRIP);
    QCOMPARE(read.vertexCount(), 4);
    QCOMPARE(read.triangleCount(), written.triangleCount());
    QCOMPARE(read.uuid(), written.uuid());
    QCOMPARE(read.isVisible(), false);
    QCOMPARE(read.mLabel, QString("extra"));
    QCOMPARE(read.brush().colour1(), QColor(1, 2, 3, 128));
    QCOMPARE(read.bounds(), written.bounds());
    QVERIFY(read.isFinished());
    QVERIFY(!read.canUndo());
    // The transform is not part of the stream record.
    QVERIFY(read.transform().isIdentity());
}

void TestTool::writerMatchesHandMadeBytes()
{
    const Record r = triangleRecord();
    TestShape shape;
    // The same three positions as triangleRecord, so the floats follow from the shape itself.
    shape.setGeometry(GL_TRIANGLES, QPolygonF({QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9)}), r.indices);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    // The base writer alone, without anything the subclass adds.
    shape.Tool::save(out);

    Record expected;
    expected.primitive = GL_TRIANGLES;
    // The triangle count is taken from the shape rather than assumed.
    expected.triangles = quint32(shape.triangleCount());
    expected.vertexCount = 3;
    expected.vertices = shape.vertices();
    expected.uuid = shape.uuid();
    expected.visible = true;
    expected.indices = r.indices;
    QCOMPARE(bytes, handMade(104, expected, brushBytes(shape.brush())));
    // Magic, then version 104 as a big-endian 32-bit number.
    QVERIFY(bytes.startsWith(QByteArray("TOOL\x00\x00\x00\x68", 8)));
}

void TestTool::handMadeRecordReads_data()
{
    QTest::addColumn<quint32>("version");
    QTest::newRow("100: no uuid, visibility or indices") << quint32(100);
    QTest::newRow("101: uuid") << quint32(101);
    QTest::newRow("102: visibility") << quint32(102);
    QTest::newRow("103: no index list yet") << quint32(103);
    QTest::newRow("104: index list") << quint32(104);
}

void TestTool::handMadeRecordReads()
{
    QFETCH(quint32, version);
    Brush colour;
    colour.setColor1(QColor(200, 100, 50, 25));
    const Record r = triangleRecord();
    const QByteArray bytes = handMade(version, r, brushBytes(colour));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    TestShape shape;
    // Records older than version 101 hold no uuid, so the constructor's one must survive.
    const QUuid constructed = shape.uuid();
    // The base reader returns the version it read.
    QCOMPARE(shape.Tool::load(in), unsigned(version));
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(shape.primitive(), GL_TRIANGLES);
    QCOMPARE(shape.triangleCount(), 1);
    QCOMPARE(shape.vertexCount(), 3);
    QCOMPARE(shape.vertices(), r.vertices);
    // Fields that a version lacks keep the constructor's values: the own uuid, visible, and no
    // indices.
    QCOMPARE(shape.uuid(), version >= 101 ? r.uuid : constructed);
    QCOMPARE(shape.isVisible(), version >= 102 ? r.visible : true);
    QCOMPARE(shape.indices(), version >= 104 ? r.indices : QVector<int>());
    QCOMPARE(shape.brush().colour1(), QColor(200, 100, 50, 25));
    QCOMPARE(float(shape.bounds().right()), 0.9f);
    // (0.2, 0.2) lies inside the triangle of (0.1, 0.1), (0.9, 0.1) and (0.1, 0.9), with or
    // without an index list.
    QVERIFY(shape.contains(QPointF(0.2, 0.2)));
}

void TestTool::otherRecordsLeaveTheShape_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<unsigned>("result");
    QTest::newRow("wrong magic") << QByteArray("LAYR\x00\x00\x00\x68\x00\x00\x00\x04", 12) << 0u;
    // For a version below 100, the reader returns that version; for a foreign magic, it returns 0.
    QTest::newRow("version below 100") << QByteArray("TOOL\x00\x00\x00\x63\x00\x00\x00\x04", 12) << 99u;
}

void TestTool::otherRecordsLeaveTheShape()
{
    QFETCH(QByteArray, bytes);
    QFETCH(unsigned, result);
    QDataStream in(bytes);
    TestShape shape;
    shape.setGeometry(GL_QUADS, square);
    const QVector<float> vertices = shape.vertices();
    // The geometry and the unfinished state stay as set up.
    QCOMPARE(shape.Tool::load(in), result);
    QCOMPARE(shape.vertices(), vertices);
    QCOMPARE(shape.primitive(), GL_QUADS);
    QVERIFY(!shape.isFinished());
    // Only the magic and the version were read.
    QCOMPARE(in.device()->pos(), qint64(8));
}

void TestTool::damagedRecordIsRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    const QByteArray brush = brushBytes(Brush());
    Record r = triangleRecord();
    const QByteArray good = handMade(104, r, brush);
    // The float count sits after magic, version and three numbers.
    QByteArray vertexCount = good;
    // The float count spans bytes 20 to 23; 1073741824 floats of 4 bytes need 4294967296 bytes,
    // and the message counts what is left after byte 24.
    vertexCount.replace(20, 4, be32(0x40000000));
    QTest::newRow("vertex array count") << vertexCount
                                        << "Damaged record: shape vertex array count 1073741824 needs "
                                           "4294967296 bytes, only "
            + QString::number(good.size() - 24) + " left"
                                        << int(QDataStream::ReadCorruptData);
    // The index count follows the 30 floats, the uuid and the visibility byte.
    QByteArray indexCount = good;
    // Byte 161 is 24 header bytes, 120 bytes of floats, 16 of uuid and 1 of visibility; 4294967280
    // indices of 4 bytes need 17179869120, with what is left counted from byte 165.
    indexCount.replace(24 + 120 + 17, 4, be32(0xFFFFFFF0));
    QTest::newRow("index list count") << indexCount
                                      << "Damaged record: shape index list count 4294967280 needs 17179869120 bytes, "
                                         "only "
            + QString::number(good.size() - 24 - 120 - 21) + " left"
                                      << int(QDataStream::ReadCorruptData);
    // Cut 8 bytes into the 16-byte uuid, so reading runs past the end without a specific message.
    QTest::newRow("ends early") << good.left(24 + 120 + 8) << QString() << int(QDataStream::ReadPastEnd);
}

void TestTool::damagedRecordIsRejected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, status);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    TestShape shape;
    const QUuid uuid = shape.uuid();
    // Only rows with a specific message expect it, while the general rejection is expected for
    // every row.
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QTest::ignoreMessage(QtWarningMsg, "Shape record rejected: it is damaged or ends early");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(shape.Tool::load(in), 0u);
    // A reader that tried to fill the claimed arrays would exceed this bound.
    QVERIFY(timer.elapsed() < 100);
    QCOMPARE(int(in.status()), status);
    // The shape is left as it was built: empty, unfinished, with its own QUuid.
    QVERIFY(shape.vertices().isEmpty());
    QVERIFY(shape.indices().isEmpty());
    QCOMPARE(shape.vertexCount(), 0);
    QCOMPARE(shape.uuid(), uuid);
    QVERIFY(!shape.isFinished());
}

void TestTool::recordIndexOutsideTheArrayIsReported()
{
    Record r = triangleRecord();
    // Index 5 lies beyond the record's three vertices.
    r.indices = {0, 1, 5};
    const QByteArray bytes = handMade(104, r, brushBytes(Brush()));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    TestShape shape;
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QString("Shape %1: index 5 lies outside its 3 vertices; it is not drawn").arg(r.uuid.toString())));
    // Such a record still loads, keeps its indices as read and warns instead of rejecting.
    QCOMPARE(shape.Tool::load(in), 104u);
    QCOMPARE(shape.indices(), r.indices);
    // The hit test skips the triangle that reaches outside the array.
    QVERIFY(!shape.contains(QPointF(0.2, 0.2)));
}

void TestTool::claimedTriangleCount_data()
{
    QTest::addColumn<int>("primitive");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<quint32>("claimed");
    QTest::addColumn<int>("counted");
    QTest::addColumn<QString>("fault");
    const QVector<int> none;
    QTest::newRow("triangle as claimed") << GL_TRIANGLES << none << 3 << 1u << 1 << QString();
    QTest::newRow("fewer than drawn") << GL_TRIANGLES << none << 3 << 0u << 0 << QString();
    // 0x7FFFFFFF claims far more than the one triangle that three vertices draw.
    QTest::newRow("2^31 - 1 for a triangle") << GL_TRIANGLES << none << 3 << 0x7FFFFFFFu << 1 << QString();
    // int(claimed) makes this -1, which the warning prints, while the count becomes 1.
    QTest::newRow("2^32 - 1 for a triangle") << GL_TRIANGLES << none << 3 << 0xFFFFFFFFu << 1 << QString();
    QTest::newRow("two triangles more than drawn") << GL_TRIANGLES << none << 3 << 2u << 1 << QString();
    QTest::newRow("strip of six indices")
        << GL_TRIANGLE_STRIP << QVector<int>{0, 1, 3, 2, 0, 1} << 4 << 0x7FFFFFFFu << 4 << QString();
    // Four quad vertices draw two triangles.
    QTest::newRow("quad") << GL_QUADS << none << 4 << 0x7FFFFFFFu << 2 << QString();
    QTest::newRow("points") << GL_POINTS << none << 4 << 0x7FFFFFFFu << 0 << QString();
    // A vertex count of 6 over the square's 4 vertices draws nothing, so 0 triangles are counted.
    QTest::newRow("vertex count beyond the array")
        << GL_TRIANGLES << none << 6 << 2u << 0 << "vertex count 6 exceeds the 4 vertices of its array";
}

// A record's triangle count, which every frame adds up, is what its geometry draws at most.
void TestTool::claimedTriangleCount()
{
    QFETCH(int, primitive);
    QFETCH(QVector<int>, indices);
    QFETCH(int, vertexCount);
    QFETCH(quint32, claimed);
    QFETCH(int, counted);
    QFETCH(QString, fault);
    TestShape written;
    written.setGeometry(primitive, square, indices, vertexCount);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The default stream version, which the reader below also uses.
        written.Tool::save(out);
    }
    // The count follows the magic, the version and the primitive.
    bytes.replace(12, 4, be32(claimed));

    const QString shape = QString("Shape %1: ").arg(written.uuid().toString());
    if (!fault.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(shape + fault + "; it is not drawn"));
    // No warning is expected when the claim matches what the geometry draws.
    if (int(claimed) != counted) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(shape
                                        + QString("triangle count %1 does not fit its geometry, which draws %2; the "
                                                  "shape counts %2")
                                              .arg(int(claimed))
                                              .arg(counted)));
    }
    QDataStream in(bytes);
    TestShape read;
    // The record still loads as version 104, with the count replaced by what is drawn.
    QCOMPARE(read.Tool::load(in), 104u);
    QCOMPARE(read.triangleCount(), counted);
}

QUENWICK_TEST_MAIN(TestTool)
#include "tst_tool.moc"
