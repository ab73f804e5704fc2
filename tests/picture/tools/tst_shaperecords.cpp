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
    void damagedStreamLeavesTheShape_data();
    void damagedStreamLeavesTheShape();
    void damagedSettingsLeaveTheShape_data();
    void damagedSettingsLeaveTheShape();
    void pointArrayIsBoundedByItsEntries_data();
    void pointArrayIsBoundedByItsEntries();
};

namespace {

using Overrides = QList<QPair<QString, QVariant>>;

QSharedPointer<ToolPolygon> polygonWith(const QPointF &lastCorner)
{
    auto polygon = QSharedPointer<ToolPolygon>::create();
    for (const QPointF &corner : {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.5, 0.9)})
        polygon->insertPoint(polygon->points().size(), corner);
    // Appended without a rebuild, as a record would hold it.
    polygon->addPoint(lastCorner);
    return polygon;
}

QSharedPointer<ToolQuad> quadWithCorner(const QPointF &delta)
{
    auto quad = QSharedPointer<ToolQuad>::create();
    quad->movePoints({0}, delta);
    return quad;
}

QSharedPointer<ToolFSQ> fullScreenQuadWithMapping(const QPointF &point)
{
    auto fsq = QSharedPointer<ToolFSQ>::create();
    fsq->setMapping(2, point);
    return fsq;
}

QSharedPointer<ToolLine> lineWith(const QPointF &lastPoint, double width = 2)
{
    auto line = QSharedPointer<ToolLine>::create(Brush(), ToolLine::Path, width);
    for (const QPointF &point : {QPointF(0.1, 0.1), QPointF(0.9, 0.5), lastPoint})
        line->addPoint(point);
    return line;
}

// A Bezier shape of two control points, the second with the given handle.
QSharedPointer<ToolBezier> bezierWith(const QPointF &handle)
{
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

// A full-screen-quad record whose vertex array holds one vertex and whose
// mapping point count is damaged.
QByteArray shortFullScreenQuadRecord()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_5);
    out << quint32(0x544F4F4C) << quint32(104) << quint32(GL_QUADS) << quint32(0) << quint32(1)
        << QVector<float>(10, 0.5f) << QUuid::createUuid() << true << QVector<int>();
    Brush().save(out);
    out << quint32(0xFFFFFFF0);
    return bytes;
}

// The INI file a shape writes, with some keys then replaced.
QByteArray settingsFile(Tool &shape, const Overrides &overrides)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shape.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        shape.saveSettings(settings);
        for (const auto &entry : overrides)
            settings.setValue(entry.first, entry.second);
    }
    return fileBytes(path);
}

// A file of the given bytes in the folder.
QString writtenFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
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
    const QString notFinite = QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number");
    QTest::newRow("polygon, NaN corner") << "ToolPolygon" << saved(*polygonWith(QPointF(qQNaN(), 0.5)))
                                         << notFinite.arg("polygon corners");
    QTest::newRow("polygon, infinite corner")
        << "ToolPolygon" << saved(*polygonWith(QPointF(0.5, -qInf()))) << notFinite.arg("polygon corners");
    QTest::newRow("quad, NaN corner") << "ToolQuad" << saved(*quadWithCorner(QPointF(qQNaN(), 0)))
                                      << notFinite.arg("shape vertex array");
    QTest::newRow("full-screen quad, infinite mapping point")
        << "ToolFSQ" << saved(*fullScreenQuadWithMapping(QPointF(qInf(), 0))) << notFinite.arg("mapping points");
    const QSharedPointer<ToolPolygon> mapped = polygonWith(QPointF(0.5, 0.5));
    mapped->setMapping(1, QPointF(0, qQNaN()));
    QTest::newRow("polygon, NaN mapping point") << "ToolPolygon" << saved(*mapped) << notFinite.arg("mapping points");
    QTest::newRow("line, NaN point") << "ToolLine" << saved(*lineWith(QPointF(qQNaN(), 1)))
                                     << notFinite.arg("line points");
    QTest::newRow("brush stroke, NaN vertex")
        << "ToolBrush" << saved(*quadWithCorner(QPointF(qQNaN(), 0))) << notFinite.arg("shape vertex array");
    QTest::newRow("triangle strip, infinite vertex")
        << "ToolTriStrip" << saved(*quadWithCorner(QPointF(0, qInf()))) << notFinite.arg("shape vertex array");
    QTest::newRow("full-screen quad, short vertex array and damaged mapping")
        << "ToolFSQ" << shortFullScreenQuadRecord() << "Damaged record: mapping points count";
}

void TestShapeRecords::damagedStreamLeavesTheShape()
{
    QFETCH(QString, className);
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    const QSharedPointer<Tool> shape = ToolFactory::create(className);
    QVERIFY(shape);
    const QByteArray before = saved(*shape);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record rejected")));
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_5_5);
    QCOMPARE(shape->load(in), 0u);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(saved(*shape).toHex(), before.toHex());
    QVERIFY(shape->vertices().size() >= shape->vertexCount() * Tool::VertexFloats);
}

void TestShapeRecords::damagedSettingsLeaveTheShape_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QString notFinite = QStringLiteral("Damaged record: %1 holds a coordinate that is not a finite number");
    const QString wrongType = QStringLiteral("Damaged record: \"%1\" holds a %2, expected %3");
    QTest::newRow("polygon, NaN corner") << "ToolPolygon" << settingsFile(*polygonWith(QPointF(qQNaN(), 0.5)), {})
                                         << notFinite.arg("points");
    QTest::newRow("polygon, corner of another type")
        << "ToolPolygon" << settingsFile(*polygonWith(QPointF(0.5, 0.5)), {{"points/2/p", QColor(Qt::red)}})
        << wrongType.arg("points/2/p", "QColor", "QPointF or QPoint");
    QTest::newRow("polygon, corner map of another type")
        << "ToolPolygon"
        << settingsFile(*polygonWith(QPointF(0.5, 0.5)), {{"points/1/p", QVariantMap{{"x", 1}, {"y", 2}}}})
        << wrongType.arg("points/1/p", "QVariantMap", "QPointF or QPoint");
    QTest::newRow("quad, NaN vertex") << "ToolQuad" << settingsFile(*quadWithCorner(QPointF(qQNaN(), 0)), {})
                                      << notFinite.arg("vertex-array");
    QTest::newRow("quad, vertex array of another type")
        << "ToolQuad" << settingsFile(*quadWithCorner(QPointF(0.5, 0)), {{"vertex-array", QPointF(1, 2)}})
        << wrongType.arg("vertex-array", "QPointF", "QStringList or QString");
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
    QTemporaryDir dir;
    const QString path = writtenFile(dir, file);
    const QSharedPointer<Tool> shape = ToolFactory::create(className);
    const QByteArray before = saved(*shape);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record rejected")));
    QSettings settings(path, QSettings::IniFormat);
    shape->loadSettings(settings);
    QCOMPARE(saved(*shape).toHex(), before.toHex());
}

void TestShapeRecords::pointArrayIsBoundedByItsEntries_data()
{
    QTest::addColumn<QString>("lastElement");
    QTest::addColumn<int>("claimed");
    QTest::newRow("element numbered far beyond the rest") << "30000000" << 30000000;
    QTest::newRow("size far beyond the elements") << "4" << 2000000000;
}

void TestShapeRecords::pointArrayIsBoundedByItsEntries()
{
    QFETCH(QString, lastElement);
    QFETCH(int, claimed);
    QTemporaryDir dir;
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
    QElapsedTimer timer;
    timer.start();
    polygon.loadSettings(settings);
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(polygon.points(), QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

QUENWICK_TEST_MAIN(TestShapeRecords)
#include "tst_shaperecords.moc"
