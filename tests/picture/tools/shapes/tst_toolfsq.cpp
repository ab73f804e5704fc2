/*
 * Tests ToolFSQ, a four-vertex GL_QUADS shape that covers the picture. Its corner positions are
 * written on the first input sample. Its texture coordinates on unit 1 are computed from the four
 * mapping points on the first release only, and again on redraw in Vertex mode. The tests drive
 * the shape through InputFeeder, where a sample with button state 1 is a press and 0 a release.
 * They also cover cloning, stream records of versions 104 and 102, a damaged mapping count, the
 * QSettings form and the tool factory. Each vertex is 10 floats: x and y first, then four floats
 * for unit 0 and four (s, t, ·, q) for unit 1.
 */
#include "picture/tools/shapes/toolfsq.h"

#include "app/app.h"
#include "inputfeeder.h"
#include "media/testtexture.h"
#include "picture/tools/toolfactory.h"
#include "shapebytes.h"
#include "testenvironment.h"

#include <QRegularExpression>
#include <QSettings>

class TestToolFSQ : public QObject
{
    Q_OBJECT

private slots:
    void newShapeCoversThePicture();
    void firstSampleWritesCorners();
    void releaseMapsTextureOnce_data();
    void releaseMapsTextureOnce();
    void neverHitByAClick();
    void cloneKeepsItsTexture();
    void streamRoundTrip();
    void streamOfAnyVersionCarriesMapping();
    void damagedMappingCountIsRejected();
    void settingsRoundTrip();
    void factoryBuildsFullScreenQuads();
};

namespace {

// Unit-1 texture point (s/q, t/q) of a vertex.
QPointF texturePoint(const Tool &shape, int vertex)
{
    // Floats 6, 7 and 9 of a vertex are s, t and q on unit 1. For vertex 1 the pointer starts at
    // float 10, so the point is (v[16]/v[19], v[17]/v[19]).
    const float *v = shape.vertices().constData() + 10 * vertex;
    return QPointF(v[6] / v[9], v[7] / v[9]);
}

bool near(const QPointF &a, const QPointF &b)
{
    // Allows 1e-5 on each axis, to absorb float rounding in the s/q and t/q divisions.
    return qAbs(a.x() - b.x()) < 1e-5 && qAbs(a.y() - b.y()) < 1e-5;
}

// Four vertices with zero positions and the same (s, t, 0, 1) on both units. Their texture points
// are (0,1), (1,1), (1,0) and (0,0) for vertices 0 to 3.
const QVector<float> DefaultVertices{0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1,
                                     0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

void TestToolFSQ::newShapeCoversThePicture()
{
    ToolFSQ fsq{Brush()};
    QCOMPARE(fsq.primitive(), GL_QUADS);
    QCOMPARE(fsq.vertexCount(), 4);
    QCOMPARE(fsq.triangleCount(), 0);
    QVERIFY(fsq.bounds().isNull());
    QVERIFY(!fsq.isFinished());
    QVERIFY(fsq.isVisible());
    // Positions stay (0,0) until the first sample; texture coordinates are the defaults.
    QCOMPARE(fsq.vertices(), DefaultVertices);
    // Mapping points in order c0 to c3. Vertex 1's default texture point (1,1) is c3, which
    // releaseMapsTextureOnce relies on.
    QCOMPARE(fsq.mapping(), (QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    QVERIFY(fsq.handles().isEmpty());
    QVERIFY(fsq.hasMapping());
    QCOMPARE(fsq.name(), QStringLiteral("FSQ"));

    // A reset gives a new identity.
    const QUuid before = fsq.uuid();
    fsq.reset();
    QVERIFY(fsq.uuid() != before);
}

void TestToolFSQ::firstSampleWritesCorners()
{
    auto fsq = QSharedPointer<ToolFSQ>::create(Brush());
    InputFeeder feeder(fsq);
    feeder.sample(QPointF(0.3, 0.6), 1);
    // Vertices 0 to 3: bottom-left, bottom-right, top-right, top-left of the picture.
    const float positions[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        // Floats 10*i and 10*i+1 are vertex i's x and y.
        QCOMPARE(fsq->vertices().at(10 * i), positions[i][0]);
        QCOMPARE(fsq->vertices().at(10 * i + 1), positions[i][1]);
    }
    QVERIFY(fsq->bounds().isNull());
    // Writing the corners pushes no undo command.
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolFSQ::releaseMapsTextureOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("corner3");
    // Mapping point 3 moves to (0.5, 0.5) before the release.
    const double e = 1.0 / 64, f = 1.0 / 32;
    QTest::newRow("vertex") << int(TexMapMode::Vertex) << QPointF(0.5 - e, 0.5 - f);
    // In Stretch mode vertex 1 stays at (1,1), wherever c3 has moved.
    QTest::newRow("stretch ignores the mapping") << int(TexMapMode::Stretch) << QPointF(1, 1);
}

void TestToolFSQ::releaseMapsTextureOnce()
{
    QFETCH(int, mode);
    QFETCH(QPointF, corner3);

    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(QImage(64, 32, QImage::Format_ARGB32)));
    brush.setTexMapMode1(TexMapMode(mode));
    auto fsq = QSharedPointer<ToolFSQ>::create(brush);
    InputFeeder feeder(fsq);
    fsq->setMapping(3, QPointF(0.5, 0.5));
    feeder.sample(QPointF(0.5, 0.5), 1);
    // After the press the coordinates are still the defaults; only the release computes them.
    QVERIFY(near(texturePoint(*fsq, 1), QPointF(1, 1)));
    feeder.sample(QPointF(0.5, 0.5), 0);
    // Vertex 1 holds corner c3 (1,1).
    QVERIFY2(near(texturePoint(*fsq, 1), corner3), qPrintable(QString::number(texturePoint(*fsq, 1).x())));

    // Later releases keep the coordinates; a redraw takes the new mapping.
    fsq->setMapping(3, QPointF(0.75, 0.75));
    feeder.sample(QPointF(0.5, 0.5), 1);
    feeder.sample(QPointF(0.5, 0.5), 0);
    // The second press and release leave the coordinates from the first release, even though c3
    // has moved to (0.75, 0.75).
    QVERIFY(near(texturePoint(*fsq, 1), corner3));
    // In Vertex mode the redraw applies the moved c3, and vertex 1 shifts by the same 0.25 on each
    // axis, to (0.734375, 0.71875). The Stretch row checks nothing after the redraw.
    fsq->redraw(QSize(640, 480));
    if (TexMapMode(mode) == TexMapMode::Vertex)
        QVERIFY(near(texturePoint(*fsq, 1), corner3 + QPointF(0.25, 0.25)));
}

void TestToolFSQ::neverHitByAClick()
{
    auto fsq = QSharedPointer<ToolFSQ>::create(Brush());
    InputFeeder feeder(fsq);
    feeder.play({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});
    // The quad is not hit by contains even at the picture's centre, after a full press and
    // release.
    QVERIFY(!fsq->contains(QPointF(0.5, 0.5)));
    // Moving the shape moves its transform; the corners stay in shape space.
    fsq->translate(QPointF(0.25, 0));
    QCOMPARE(fsq->transform().dx(), 0.25);
    // Float 30 is vertex 3's x, which still reads 0 after the translation.
    QCOMPARE(fsq->vertices().at(30), 0.0f);
}

void TestToolFSQ::cloneKeepsItsTexture()
{
    Brush brush;
    brush.setTexMapMode1(TexMapMode::Vertex);
    auto fsq = QSharedPointer<ToolFSQ>::create(brush);
    InputFeeder feeder(fsq);
    fsq->setMapping(0, QPointF(0.25, 0.25));
    feeder.play({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});
    const QVector<float> vertices = fsq->vertices();

    // clone returns a raw pointer, which the shared pointer takes over. A failed cast leaves it
    // null, and the QVERIFY below catches that.
    QSharedPointer<ToolFSQ> copy(dynamic_cast<ToolFSQ *>(fsq->clone()));
    QVERIFY(copy);
    QVERIFY(copy->uuid() != fsq->uuid());
    QCOMPARE(copy->mapping(), fsq->mapping());
    QCOMPARE(copy->vertices(), vertices);
    // The copy's coordinates are done: a release after a changed mapping keeps them.
    copy->setMapping(0, QPointF(0, 0));
    InputFeeder copyFeeder(copy);
    copyFeeder.play({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});
    // The copy keeps the vertices it cloned: its release after the mapping change computes
    // nothing.
    QCOMPARE(copy->vertices(), vertices);
}

void TestToolFSQ::streamRoundTrip()
{
    Brush brush;
    brush.setTexMapMode1(TexMapMode::Vertex);
    auto fsq = QSharedPointer<ToolFSQ>::create(brush);
    InputFeeder feeder(fsq);
    fsq->setMapping(2, QPointF(0.125, 0.875));
    feeder.play({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});

    const QByteArray bytes = saved(*fsq);
    QDataStream in(bytes);
    // The reader uses the same QDataStream version that saved() is expected to write with; other
    // versions could encode the doubles differently.
    in.setVersion(QDataStream::Qt_5_5);
    ToolFSQ read;
    // load returns the record's version, 104 here, on success and 0 on failure, as
    // damagedMappingCountIsRejected shows.
    QCOMPARE(read.load(in), 104u);
    // The whole record is consumed, so the mapping is the last field.
    QVERIFY(in.atEnd());
    QCOMPARE(read.mapping(), fsq->mapping());
    QCOMPARE(read.vertices(), fsq->vertices());
    QVERIFY(read.bounds().isNull());
    QCOMPARE(read.uuid(), fsq->uuid());
    // Read shapes have their coordinates: a release does not recompute them.
    const QVector<float> vertices = read.vertices();
    read.setMapping(2, QPointF(0, 1));
    // The current sample (first argument) has the button up and the previous one down, so this is
    // a release.
    read.inputEvent(InputPoint(nullptr, QPointF(0.5, 0.5), false, false, 0),
                    InputPoint(nullptr, QPointF(0.5, 0.5), true, false, 0));
    QCOMPARE(read.vertices(), vertices);
}

void TestToolFSQ::streamOfAnyVersionCarriesMapping()
{
    // A version 102 record: no index list, and still the mapping after the brush.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_5);
    out << quint32(0x544F4F4C) << quint32(102) << quint32(GL_QUADS) << quint32(0) << quint32(4) << DefaultVertices
        << QUuid::createUuid() << true;
    Brush().save(out);
    const QList<QPointF> mapping{{0.5, 0}, {1, 0}, {0, 1}, {1, 0.5}};
    out << mapping;

    ToolFSQ fsq;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    // A record built by hand with version 102 still loads its mapping, and load reports 102.
    QCOMPARE(fsq.load(in), 102u);
    QVERIFY(in.atEnd());
    QCOMPARE(fsq.mapping(), mapping);
}

void TestToolFSQ::damagedMappingCountIsRejected()
{
    ToolFSQ fsq;
    QByteArray bytes = saved(fsq);
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // The last 68 bytes are the mapping: a 4-byte count and four QPointF of two 8-byte doubles
    // each, 4 + 4 * 16 = 68. The seek lands on the count.
    patch.device()->seek(bytes.size() - 68);
    patch << quint32(0xFFFFFFF0);

    ToolFSQ read;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: mapping points count"));
    // The impossible count makes load warn, return 0 and mark the stream ReadCorruptData. The
    // mapping keeps its four defaults.
    QCOMPARE(read.load(in), 0u);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(read.mapping(), (QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

void TestToolFSQ::settingsRoundTrip()
{
    Brush brush;
    brush.setTexMapMode1(TexMapMode::Vertex);
    auto fsq = QSharedPointer<ToolFSQ>::create(brush);
    InputFeeder feeder(fsq);
    fsq->setMapping(1, QPointF(0.75, 0.25));
    feeder.play({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("fsq.ini")), QSettings::IniFormat);
    fsq->saveSettings(settings);
    QCOMPARE(settings.value(QStringLiteral("mapping/size")).toInt(), 4);
    // QSettings arrays are 1-based, so entry 2 holds mapping[1], the point set to (0.75, 0.25)
    // above.
    QCOMPARE(settings.value(QStringLiteral("mapping/2/p")).toPointF(), QPointF(0.75, 0.25));

    ToolFSQ read;
    read.loadSettings(settings);
    QCOMPARE(read.mapping(), fsq->mapping());
    QVERIFY(read.bounds().isNull());
    // The texture coordinates are the stored ones, not recomputed.
    for (int i = 0; i < 40; ++i)
        QVERIFY(qAbs(read.vertices().at(i) - fsq->vertices().at(i)) < 1e-5f);
}

void TestToolFSQ::factoryBuildsFullScreenQuads()
{
    // The factory builds the shape from its class name and returns the default vertices.
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("ToolFSQ"));
    QVERIFY(qSharedPointerDynamicCast<ToolFSQ>(shape));
    QCOMPARE(shape->metaObject()->className(), "ToolFSQ");
    QCOMPARE(shape->vertices(), DefaultVertices);
}

QUENWICK_TEST_MAIN(TestToolFSQ)
#include "tst_toolfsq.moc"
