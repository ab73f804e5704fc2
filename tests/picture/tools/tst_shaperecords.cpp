/*
 * Builds shape records that each hold one damaged value, either as a QDataStream record or as an
 * INI settings file, and checks how reading them goes. Reading must reject the record, log the
 * expected warnings and leave a freshly made shape exactly as it saved before. Helpers in the
 * anonymous namespace build shapes through their public editing calls and then serialise them
 * through saved() or saveSettings(), optionally replacing keys afterwards. Two further tests cover
 * settings arrays. One checks that an array is read by the entries it holds, not by its claimed
 * size. The other checks that a missing element of an array whose indexes carry meaning is
 * refilled in place, so a second save writes every index back.
 */
#include "app/app.h"
#include "filebytes.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/toolfactory.h"
#include "shapebytes.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

// Damaged shape records of every shape class, in both forms: each is rejected
// as a whole and leaves the shape that reads it exactly as it was.
class TestShapeRecords : public QObject
{
    Q_OBJECT

private slots:
    // Rows pair a factory class name with a damaged stream record and the warning that names the
    // damaged part.
    void damagedStreamLeavesTheShape_data();
    void damagedStreamLeavesTheShape();
    void damagedSettingsLeaveTheShape_data();
    void damagedSettingsLeaveTheShape();
    // Rows of a points array holding four entries whose last number or claimed size is far larger.
    void pointArrayIsBoundedByItsEntries_data();
    void pointArrayIsBoundedByItsEntries();
    // Rows that take one element out of an array whose element numbers carry meaning.
    void positionalArrayKeepsItsIndexes_data();
    void positionalArrayKeepsItsIndexes();
};

namespace {

using Overrides = QList<QPair<QString, QVariant>>;

// A polygon of three fixed corners plus the given corner, which may be NaN or infinite.
QSharedPointer<ToolPolygon> polygonWith(const QPointF &lastCorner)
{
    auto polygon = QSharedPointer<ToolPolygon>::create();
    // Inserting at points().size() appends, so the corners keep the listed order.
    for (const QPointF &corner : {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.5, 0.9)})
        polygon->insertPoint(polygon->points().size(), corner);
    // Appended without a rebuild, as a record would hold it.
    polygon->addPoint(lastCorner);
    return polygon;
}

// A default quad with its vertex 0 moved by delta; a non-finite delta puts a non-finite coordinate
// into the vertex array that its record holds.
QSharedPointer<ToolQuad> quadWithCorner(const QPointF &delta)
{
    auto quad = QSharedPointer<ToolQuad>::create();
    quad->movePoints({0}, delta);
    return quad;
}

// A default full-screen quad whose mapping point 2 is the given point.
QSharedPointer<ToolFSQ> fullScreenQuadWithMapping(const QPointF &point)
{
    auto fsq = QSharedPointer<ToolFSQ>::create();
    fsq->setMapping(2, point);
    return fsq;
}

// A path line through two fixed points and lastPoint, with a width of 2 unless given; an infinite
// width damages the width key of its settings.
QSharedPointer<ToolLine> lineWith(const QPointF &lastPoint, double width = 2)
{
    auto line = QSharedPointer<ToolLine>::create(Brush(), ToolLine::Path, width);
    for (const QPointF &point : {QPointF(0.1, 0.1), QPointF(0.9, 0.5), lastPoint})
        line->addPoint(point);
    return line;
}

// A line of the given type through four points.
QSharedPointer<ToolLine> lineOf(ToolLine::LineType type)
{
    auto line = QSharedPointer<ToolLine>::create(Brush(), type, 2);
    for (const QPointF &point : {QPointF(0.1, 0.1), QPointF(0.9, 0.5), QPointF(0.4, 0.8), QPointF(0.7, 0.2)})
        line->addPoint(point);
    return line;
}

// A Bezier shape of two control points, the second with the given handle.
QSharedPointer<ToolBezier> bezierWith(const QPointF &handle)
{
    // The curve is updated for a 64 × 48 size after the first point only; the second point and its
    // handle are inserted without a later update.
    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    CurvePoint first;
    first.p = QPointF(0.2, 0.2);
    first.c1 = QPointF(0.1, 0.3);
    first.c2 = QPointF(0.3, 0.1);
    shape->insertControlPoint(0, first);
    shape->updateCurve(QSize(64, 48));
    CurvePoint second;
    second.p = QPointF(0.8, 0.6);
    second.c1 = handle;
    second.c2 = QPointF(0.9, 0.7);
    shape->insertControlPoint(1, second);
    return shape;
}

// A full-screen quad whose four mapping points are all moved off their defaults.
QSharedPointer<ToolFSQ> fullScreenQuadMapped()
{
    auto fsq = QSharedPointer<ToolFSQ>::create();
    // None of these equals a new quad's mapping at the same index, where the rows below expect (0,
    // 0) at index 0 and (0, 1) at index 2, so a refilled hole differs from the original.
    const QPointF moved[4] = {{0.125, 0.25}, {0.875, 0.125}, {0.25, 0.75}, {0.625, 0.875}};
    for (int i = 0; i < 4; ++i)
        fsq->setMapping(i, moved[i]);
    return fsq;
}

// A Bezier shape of three control points, flattened.
QSharedPointer<ToolBezier> bezierOfThree()
{
    // The third point sets l and r away from what a new control point holds (false and 1.0 in the
    // rows below), so a refilled hole differs in every key.
    auto shape = bezierWith(QPointF(0.7, 0.5));
    CurvePoint third;
    third.p = QPointF(0.3, 0.8);
    third.c1 = QPointF(0.4, 0.9);
    third.c2 = QPointF(0.2, 0.7);
    third.l = true;
    third.r = 0.5;
    shape->insertControlPoint(2, third);
    // Updating after the third point fills curve() and polygon(), which the curve rows read.
    shape->updateCurve(QSize(64, 48));
    return shape;
}

// A value of a settings file as text: points as "x y", numbers to 17 digits.
QString valueText(const QVariant &value)
{
    // 17 significant digits tell any two distinct doubles apart, so a changed coordinate always
    // shows as changed text.
    if (value.userType() == QMetaType::QPointF)
        return QStringLiteral("%1 %2").arg(value.toPointF().x(), 0, 'g', 17).arg(value.toPointF().y(), 0, 'g', 17);
    // Any other value that parses as a number is reprinted the same way, so the same number read
    // back as a string or written as a double gives the same text; anything else is compared as
    // its string.
    bool number = false;
    const double v = value.toString().toDouble(&number);
    return number ? QString::number(v, 'g', 17) : value.toString();
}

// The keys and values of a group, or of a map, as "key=value" in key order.
QStringList keysText(QSettings &settings, const QString &group)
{
    QStringList text;
    // Only the keys directly in the group are listed, not those of nested groups.
    settings.beginGroup(group);
    for (const QString &key : settings.childKeys())
        text << key + QLatin1Char('=') + valueText(settings.value(key));
    settings.endGroup();
    return text;
}

QStringList keysText(const QVariantMap &keys)
{
    QStringList text;
    // QVariantMap iterates in ascending key order.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        text << it.key() + QLatin1Char('=') + valueText(it.value());
    return text;
}

// A curve vertex as an element of the array "curve" holds it.
QVariantMap vertexKeys(const CurveVertex &v)
{
    // The keys i, i1, i2, p and t, compared against the group that settings write for the same
    // element.
    return {{"i", v.i}, {"i1", v.i1}, {"i2", v.i2}, {"p", v.p}, {"t", v.t}};
}

// A full-screen-quad record whose vertex array holds one vertex and whose
// mapping point count is damaged.
QByteArray shortFullScreenQuadRecord()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version fixes how floats and the uuid are written, and it must match the Qt_5_5 that the
    // test's reader sets.
    out.setVersion(QDataStream::Qt_5_5);
    // Version 104, a quad primitive, a triangle count of 0 and a vertex count of 1, then ten
    // floats, a fresh uuid, visibility and an empty index list.
    out << quint32(0x544F4F4C) << quint32(104) << quint32(GL_QUADS) << quint32(0) << quint32(1)
        << QVector<float>(10, 0.5f) << QUuid::createUuid() << true << QVector<int>();
    Brush().save(out);
    // The count after the brush is far beyond what the stream still holds, since nothing follows
    // it.
    out << quint32(0xFFFFFFF0);
    return bytes;
}

// The INI file a shape writes, with some keys then replaced.
QByteArray settingsFile(Tool &shape, const Overrides &overrides)
{
    // The folder and its file are deleted when dir goes out of scope, so the bytes are read before
    // returning.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        shape.saveSettings(settings);
        // Overrides are applied after saveSettings, so they replace keys the shape wrote or add
        // new ones.
        for (const auto &entry : overrides)
            settings.setValue(entry.first, entry.second);
    }
    return fileBytes(path);
}

// A file of the given bytes in the folder.
QString writtenFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // The name is always the same, so a second call in one folder overwrites the first file.
    const QString path = dir.filePath(QStringLiteral("record.ini"));
    writeFileBytes(path, bytes);
    return path;
}

} // namespace

void TestShapeRecords::damagedStreamLeavesTheShape_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");
    // Each %1 is the part of the record that the reader names in its warning.
    const QString notFinite = QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number");
    QTest::newRow("polygon, NaN corner") << "ToolPolygon" << saved(*polygonWith(QPointF(qQNaN(), 0.5)))
                                         << notFinite.arg("polygon corners");
    QTest::newRow("polygon, infinite corner")
        << "ToolPolygon" << saved(*polygonWith(QPointF(0.5, -qInf()))) << notFinite.arg("polygon corners");
    QTest::newRow("quad, NaN corner") << "ToolQuad" << saved(*quadWithCorner(QPointF(qQNaN(), 0)))
                                      << notFinite.arg("shape vertex array");
    QTest::newRow("full-screen quad, infinite mapping point")
        << "ToolFSQ" << saved(*fullScreenQuadWithMapping(QPointF(qInf(), 0))) << notFinite.arg("mapping points");
    // Only the mapping point is made non-finite, while the corners stay finite, so the warning
    // must name the mapping points.
    const QSharedPointer<ToolPolygon> mapped = polygonWith(QPointF(0.5, 0.5));
    mapped->setMapping(1, QPointF(0, qQNaN()));
    QTest::newRow("polygon, NaN mapping point") << "ToolPolygon" << saved(*mapped) << notFinite.arg("mapping points");
    QTest::newRow("line, NaN point") << "ToolLine" << saved(*lineWith(QPointF(qQNaN(), 1)))
                                     << notFinite.arg("line points");
    // A quad's record is read here by ToolBrush and ToolTriStrip shapes, and the non-finite vertex
    // must be reported the same way.
    QTest::newRow("brush stroke, NaN vertex")
        << "ToolBrush" << saved(*quadWithCorner(QPointF(qQNaN(), 0))) << notFinite.arg("shape vertex array");
    QTest::newRow("triangle strip, infinite vertex")
        << "ToolTriStrip" << saved(*quadWithCorner(QPointF(0, qInf()))) << notFinite.arg("shape vertex array");
    // This row's message names only the damaged count, not a non-finite coordinate.
    QTest::newRow("full-screen quad, short vertex array and damaged mapping")
        << "ToolFSQ" << shortFullScreenQuadRecord() << "Damaged record: mapping points count";
}

// The factory builds each shape by class name, and that shape's own saved bytes are the baseline a
// rejected load must leave unchanged.
void TestShapeRecords::damagedStreamLeavesTheShape()
{
    QFETCH(QString, className);
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    const QSharedPointer<Tool> shape = ToolFactory::create(className);
    QVERIFY(shape);
    const QByteArray before = saved(*shape);

    // Escaping makes the message match literally; the second pattern matches any warning
    // containing "record rejected", and a warning that never appears fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record rejected")));
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_5_5);
    // A rejected record yields 0 and leaves the stream marked corrupt.
    QCOMPARE(shape->load(in), 0u);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // Comparing as hex prints readable differences on failure.
    QCOMPARE(saved(*shape).toHex(), before.toHex());
    // Even after rejection, the vertex array still covers every vertex the count claims.
    QVERIFY(shape->vertices().size() >= shape->vertexCount() * Tool::VertexFloats);
}

void TestShapeRecords::damagedSettingsLeaveTheShape_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QString notFinite = QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number");
    // %1 is the settings key, %2 the type the file holds there and %3 the types the reader
    // accepts.
    const QString wrongType = QStringLiteral("Damaged record: \"%1\" holds a %2, expected %3");
    QTest::newRow("polygon, NaN corner") << "ToolPolygon" << settingsFile(*polygonWith(QPointF(qQNaN(), 0.5)), {})
                                         << notFinite.arg("points");
    // A colour replaces a corner's point, and the reader must refuse it by type and not by value.
    QTest::newRow("polygon, corner of another type")
        << "ToolPolygon" << settingsFile(*polygonWith(QPointF(0.5, 0.5)), {{"points/2/p", QColor(Qt::red)}})
        << wrongType.arg("points/2/p", "QColor", "QPointF or QPoint");
    QTest::newRow("polygon, corner map of another type")
        << "ToolPolygon"
        << settingsFile(*polygonWith(QPointF(0.5, 0.5)), {{"points/1/p", QVariantMap{{"x", 1}, {"y", 2}}}})
        << wrongType.arg("points/1/p", "QVariantMap", "QPointF or QPoint");
    QTest::newRow("quad, NaN vertex") << "ToolQuad" << settingsFile(*quadWithCorner(QPointF(qQNaN(), 0)), {})
                                      << notFinite.arg("vertex-array");
    // A point replaces the text list of the vertex array.
    QTest::newRow("quad, vertex array of another type")
        << "ToolQuad" << settingsFile(*quadWithCorner(QPointF(0.5, 0)), {{"vertex-array", QPointF(1, 2)}})
        << wrongType.arg("vertex-array", "QPointF", "QStringList or QString");
    // Only the first matrix element is infinite; the transform is rejected as a whole.
    QTest::newRow("quad, infinite transform")
        << "ToolQuad"
        << settingsFile(*quadWithCorner(QPointF(0.5, 0)), {{"transform", QTransform(qInf(), 0, 0, 1, 0, 0)}})
        << notFinite.arg("transform");
    QTest::newRow("full-screen quad, infinite mapping point")
        << "ToolFSQ" << settingsFile(*fullScreenQuadWithMapping(QPointF(-qInf(), 0)), {}) << notFinite.arg("mapping");
    QTest::newRow("line, NaN point") << "ToolLine" << settingsFile(*lineWith(QPointF(0.5, qQNaN())), {})
                                     << notFinite.arg("points");
    QTest::newRow("Bezier, infinite handle")
        << "ToolBezier" << settingsFile(*bezierWith(QPointF(0.5, qInf())), {}) << notFinite.arg("Bezier settings");
    QTest::newRow("Bezier, control point of another type")
        << "ToolBezier" << settingsFile(*bezierWith(QPointF(0.5, 0.5)), {{"control/1/p", QColor(Qt::red)}})
        << wrongType.arg("control/1/p", "QColor", "QPointF or QPoint");
    QTest::newRow("line, infinite width")
        << "ToolLine" << settingsFile(*lineWith(QPointF(0.5, 0.5), qInf()), {}) << notFinite.arg("width");
    QTest::newRow("brush stroke, NaN vertex")
        << "ToolBrush" << settingsFile(*quadWithCorner(QPointF(qQNaN(), 0)), {}) << notFinite.arg("vertex-array");
    // A list of two strings fits none of the three types accepted for a colour.
    QTest::newRow("full-screen quad, brush colour of another type")
        << "ToolFSQ"
        << settingsFile(*fullScreenQuadWithMapping(QPointF(0.5, 0)), {{"brush/colour1", QStringList{"a", "b"}}})
        << wrongType.arg("brush/colour1", "QStringList", "QColor or uint or QString");
}

void TestShapeRecords::damagedSettingsLeaveTheShape()
{
    QFETCH(QString, className);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    // The bytes go to a file on disk first, so QSettings parses them as it would any INI file.
    QTemporaryDir dir;
    const QString path = writtenFile(dir, file);
    const QSharedPointer<Tool> shape = ToolFactory::create(className);
    const QByteArray before = saved(*shape);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record rejected")));
    QSettings settings(path, QSettings::IniFormat);
    // loadSettings returns nothing, so the saved bytes are the only check that the shape was left
    // alone.
    shape->loadSettings(settings);
    QCOMPARE(saved(*shape).toHex(), before.toHex());
}

void TestShapeRecords::pointArrayIsBoundedByItsEntries_data()
{
    QTest::addColumn<QString>("lastElement");
    QTest::addColumn<int>("claimed");
    // The fourth element is numbered 30000000 and the size key claims the same number; in the next
    // row, the elements are 1 to 4 and the size is 2000000000.
    QTest::newRow("element numbered far beyond the rest") << "30000000" << 30000000;
    QTest::newRow("size far beyond the elements") << "4" << 2000000000;
}

void TestShapeRecords::pointArrayIsBoundedByItsEntries()
{
    QFETCH(QString, lastElement);
    QFETCH(int, claimed);
    QTemporaryDir dir;
    // In INI form, QSettings separates groups with backslashes and writes points as @Point(x y);
    // entries 1 to 3 come first, then the fourth at lastElement, then the claimed size.
    const QString path =
        writtenFile(dir,
                    QStringLiteral("[General]\npoints\\1\\p=@Point(0 0)\npoints\\2\\p=@Point(1 0)\n"
                                   "points\\3\\p=@Point(1 1)\npoints\\%1\\p=@Point(0 1)\npoints\\size=%2\n")
                        .arg(lastElement)
                        .arg(claimed)
                        .toLatin1());
    QSettings settings(path, QSettings::IniFormat);
    ToolPolygon polygon;
    // The four elements the file holds are read, whatever their numbers.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("array \"points\" claims %1 entries, holds 4").arg(claimed)));
    // A reader that walked every index up to the claimed size would exceed this one-second bound.
    QElapsedTimer timer;
    timer.start();
    polygon.loadSettings(settings);
    QVERIFY(timer.elapsed() < 1000);
    // The fourth entry lands fourth, however it was numbered.
    QCOMPARE(polygon.points(), QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

void TestShapeRecords::positionalArrayKeepsItsIndexes_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("array");
    // The number of the element taken out of the file.
    QTest::addColumn<int>("hole");
    // The keys the hole is written back with: what a new shape has there.
    QTest::addColumn<QVariantMap>("filled");
    // One file serves both full-screen-quad rows; each run of the test copies it and damages only
    // its copy.
    const QByteArray fsq = settingsFile(*fullScreenQuadMapped(), {});
    QTest::newRow("full-screen quad's mapping, hole at the start")
        << "ToolFSQ" << fsq << "mapping" << 1 << QVariantMap{{"p", QPointF(0, 0)}};
    QTest::newRow("full-screen quad's mapping, hole in the middle")
        << "ToolFSQ" << fsq << "mapping" << 3 << QVariantMap{{"p", QPointF(0, 1)}};
    // A default polygon mask's entry beyond the four mapping points.
    QTest::newRow("polygon's mapping, hole at the end")
        << "ToolPolygon" << settingsFile(*polygonWith(QPointF(0.5, 0.5)), {}) << "mapping" << 5
        << QVariantMap{{"p", QPointF(0, 0)}};
    // Segments pair their points by index; rays start at the first.
    QTest::newRow("segments' points, hole in the middle") << "ToolLine" << settingsFile(*lineOf(ToolLine::Segments), {})
                                                          << "points" << 2 << QVariantMap{{"p", QPointF(0, 0)}};
    QTest::newRow("rays' points, hole at the start") << "ToolLine" << settingsFile(*lineOf(ToolLine::Rays), {})
                                                     << "points" << 1 << QVariantMap{{"p", QPointF(0, 0)}};

    const auto bezier = bezierOfThree();
    const QByteArray bezierFile = settingsFile(*bezier, {});
    // The keys a new control point holds: zero points, l false and r 1.0.
    const QVariantMap newControl{{"c1", QPointF()}, {"c2", QPointF()}, {"l", false}, {"p", QPointF()}, {"r", 1.0}};
    QTest::newRow("Bezier's control points, hole at the start")
        << "ToolBezier" << bezierFile << "control" << 1 << newControl;
    QTest::newRow("Bezier's control points, hole in the middle")
        << "ToolBezier" << bezierFile << "control" << 2 << newControl;
    QTest::newRow("Bezier's control points, hole at the end")
        << "ToolBezier" << bezierFile << "control" << 3 << newControl;
    // A missing curve vertex lies at the outline's point of its index, on the
    // segment of the vertex before it; the first starts the first segment.
    const QVector<CurveVertex> &curve = bezier->curve();
    // The curve rows need distinct holes at the start, in the middle and at the end, which more
    // than eight vertices give.
    QVERIFY(curve.size() > 8);
    // The first vertex holds the outline's first point and an i2 of 1; its other fields are what a
    // default CurveVertex has.
    CurveVertex first;
    first.p = bezier->polygon().at(0);
    first.i2 = 1;
    // Takes i, i1, i2 and t from the vertex at index - 1 and only p from polygon().at(index).
    const auto following = [&](int index) {
        CurveVertex v = curve.at(index - 1);
        v.p = bezier->polygon().at(index);
        return vertexKeys(v);
    };
    // Settings number elements from 1, so vertex index middle is element middle + 1 and the last
    // vertex, index size - 1, is element size; with 20 vertices, element 11 holds vertex 10.
    const int middle = curve.size() / 2;
    QTest::newRow("Bezier's curve, hole at the start")
        << "ToolBezier" << bezierFile << "curve" << 1 << vertexKeys(first);
    QTest::newRow("Bezier's curve, hole in the middle")
        << "ToolBezier" << bezierFile << "curve" << middle + 1 << following(middle);
    QTest::newRow("Bezier's curve, hole at the end")
        << "ToolBezier" << bezierFile << "curve" << int(curve.size()) << following(curve.size() - 1);
}

void TestShapeRecords::positionalArrayKeepsItsIndexes()
{
    // A hole in an array whose indexes are its meaning moves nothing: every
    // other element keeps its index, the hole takes what a new shape has
    // there, the user is told, and the next save writes that back.
    QFETCH(QString, className);
    QFETCH(QByteArray, file);
    QFETCH(QString, array);
    QFETCH(int, hole);
    QFETCH(QVariantMap, filled);
    QTemporaryDir dir;
    // Opened on an untouched copy of the file, it is the reference for every element except the
    // hole.
    QSettings original(writtenFile(dir, file), QSettings::IniFormat);
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.ini"));
    // A second copy of the same bytes, damaged in place below.
    QVERIFY(writeFileBytes(damagedPath, file));
    QSettings damaged(damagedPath, QSettings::IniFormat);
    // The claimed size is read before the removal; remove() drops the element's whole group but
    // leaves the size key.
    const int size = damaged.value(array + QStringLiteral("/size")).toInt();
    damaged.remove(QStringLiteral("%1/%2").arg(array).arg(hole));

    const QSharedPointer<Tool> shape = ToolFactory::create(className);
    // For the four-point mapping with hole 3, this reads: claims 4 entries, holds 3: entry 3 is
    // missing.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(
                             QStringLiteral("the array \"%1\" claims %2 entries, holds %3: entry %4 is missing")
                                 .arg(array)
                                 .arg(size)
                                 .arg(size - 1)
                                 .arg(hole))));
    shape->loadSettings(damaged);
    // A new file in the same folder, so nothing of the damaged one carries into the second save.
    QSettings written(dir.filePath(QStringLiteral("saved again.ini")), QSettings::IniFormat);
    shape->saveSettings(written);

    // The size is back to the claimed count, so no element shifted down into the hole.
    QCOMPARE(written.value(array + QStringLiteral("/size")).toInt(), size);
    for (int number = 1; number <= size; ++number) {
        const QString element = QStringLiteral("%1/%2").arg(array).arg(number);
        // The hole must read as the defaults and every other element as the original text.
        const QStringList expected = number == hole ? keysText(filled) : keysText(original, element);
        QCOMPARE(keysText(written, element), expected);
    }
}

QUENWICK_TEST_MAIN(TestShapeRecords)
#include "tst_shaperecords.moc"
