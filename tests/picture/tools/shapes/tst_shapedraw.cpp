#include "app/app.h"
#include "gl/glfixture.h"
#include "inputfeeder.h"
#include "media/testtexture.h"
#include "media/testtexturesource.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/geometry/curvepoint.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/toolfactory.h"
#include "picturechecks.h"
#include "testenvironment.h"
#include "textures/texturearrivals.h"

#include <QOpenGLFunctions_2_1>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

// The quad, full-screen quad, polygon, mesh and a straight path drawn with a
// texture under Xvfb, stored at its own size or padded into larger storage,
// against the texture's quadrants placed by the map mode. Shapes read from
// their records while their texture opens and no output has a size yet, as a
// picture named on the command line is read, draw as they were saved.
class TestShapeDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawnTextured_data();
    void drawnTextured();
    void texelForPixel_data();
    void texelForPixel();
    void recordKeptUntilTheOutputHasASize_data();
    void recordKeptUntilTheOutputHasASize();

private:
    GLFixture mGL;
};

namespace {

const int Size = 64;
QPolygonF rectangle(const QRectF &r)
{
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
}

using Points = QVector<QPointF>;
using Bands = QVector<QRectF>;

// A rectangle in pixels as picture coordinates.
QRectF pixels(double left, double top, double width, double height)
{
    return QRectF(left / Size, top / Size, width / Size, height / Size);
}

// The centre of pixel (x, y) in picture coordinates.
QPointF centre(int x, int y)
{
    return QPointF((x + 0.5) / Size, (y + 0.5) / Size);
}

// A shape of the kind ("line", "quad", "fsq", "polygon", "bezier") through
// the points, built for a picture of Size by Size pixels; lines of the type
// given reach 3 pixels to each side.
QSharedPointer<Tool> builtShape(const QString &kind, int lineType, const Points &points, const Brush &brush)
{
    const QSize size(Size, Size);
    if (kind == QLatin1String("line")) {
        auto line = QSharedPointer<ToolLine>::create(brush, ToolLine::LineType(lineType), 3.0);
        for (const QPointF &p : points)
            line->addPoint(p);
        line->redraw(size);
        return line;
    }
    if (kind == QLatin1String("polygon")) {
        auto polygon = QSharedPointer<ToolPolygon>::create(brush);
        for (const QPointF &p : points)
            polygon->addPoint(p);
        polygon->redraw(size);
        return polygon;
    }
    if (kind == QLatin1String("bezier")) {
        // Handles on their points: straight edges between them.
        auto bezier = QSharedPointer<ToolBezier>::create(brush);
        for (const QPointF &p : points) {
            CurvePoint c;
            c.p = c.c1 = c.c2 = p;
            bezier->insertControlPoint(bezier->controls().size(), c);
        }
        bezier->updateCurve(size);
        return bezier;
    }
    const QSharedPointer<Tool> shape = draggedShape(kind, brush, points.first(), points.last());
    shape->redraw(size);
    return shape;
}

} // namespace

void TestShapeDraw::initTestCase()
{
    App::instance()->setHandleSize(QSizeF(0.02, 0.02));
    QVERIFY(mGL.initialise(QSize(Size, Size)));
}

void TestShapeDraw::drawnTextured_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPolygonF>("outline");
    // The picture area over which the texture spans.
    QTest::addColumn<QRectF>("area");
    // The texture's storage: the picture's own size, or padded beyond it.
    QTest::addColumn<QSize>("storage");

    const int vertex = int(TexMapMode::Vertex);
    const int stretch = int(TexMapMode::Stretch);
    const QRectF quad(0.25, 0.125, 0.5, 0.5);
    const QRectF unit(0, 0, 1, 1);
    const QPolygonF l({{0.125, 0.125}, {0.5, 0.125}, {0.5, 0.5}, {0.875, 0.5}, {0.875, 0.75}, {0.125, 0.75}});
    const QRectF band(0.125, 0.25, 0.75, 0.5);
    for (const QSize &storage : {QSize(), QSize(100, 70)}) {
        const QByteArray padded = storage.isValid() ? ", padded" : "";
        auto row = [&padded](const char *name) -> QTestData & { return QTest::newRow(QByteArray(name) + padded); };
        row("quad, vertex") << "quad" << vertex << rectangle(quad) << quad << storage;
        row("quad, stretch") << "quad" << stretch << rectangle(quad) << unit << storage;
        row("full-screen quad") << "fsq" << vertex << rectangle(unit) << unit << storage;
        row("concave polygon, vertex") << "polygon" << vertex << l << l.boundingRect() << storage;
        row("concave polygon, stretch") << "polygon" << stretch << l << unit << storage;
        // The mesh lays the texture over its grid whatever the map mode.
        row("subdivided mesh") << "mesh" << stretch << rectangle(quad) << quad << storage;
        // A path through the middle of the band, as wide as the band.
        row("path, along its length") << "path" << int(TexMapMode::Length) << rectangle(band) << band << storage;
        row("path, vertex") << "path" << vertex << rectangle(band) << band << storage;
        row("path, stretch") << "path" << stretch << rectangle(band) << unit << storage;
    }
}

void TestShapeDraw::drawnTextured()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(QPolygonF, outline);
    QFETCH(QRectF, area);
    QFETCH(QSize, storage);

    QVERIFY(mGL.makeCurrent());
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(quadrantImage(), storage));
    brush.setTexMapMode1(TexMapMode(mode));
    QSharedPointer<Tool> shape;
    if (kind == QLatin1String("polygon")) {
        auto polygon = QSharedPointer<ToolPolygon>::create(brush);
        for (const QPointF &p : outline)
            polygon->addPoint(p);
        polygon->redraw(QSize(Size, Size));
        shape = polygon;
    } else if (kind == QLatin1String("path")) {
        const QRectF band = outline.boundingRect();
        auto path = QSharedPointer<ToolLine>::create(brush, ToolLine::Path, band.height() / 2 * Size);
        for (double x : {band.left(), band.center().x(), band.right()})
            path->addPoint(QPointF(x, band.center().y()));
        path->redraw(QSize(Size, Size));
        shape = path;
    } else {
        shape = draggedShape(kind, brush, outline.at(0), outline.at(2));
        // A 5 by 3 grid: strips joined across rows.
        if (auto mesh = shape.dynamicCast<ToolMesh>()) {
            mesh->subdivideX(ToolMesh::Linear);
            mesh->subdivideX(ToolMesh::Cubic);
            mesh->subdivideY(ToolMesh::Cubic);
        }
    }

    const QImage image = drawAlone(mGL, *shape);
    QVERIFY(!image.isNull());

    const double margin = 1.5 / Size;
    int checked = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QPointF centre((x + 0.5) / Size, (y + 0.5) / Size);
            // Texture coordinates across the area; pixels on an edge or on a
            // quadrant border may go either way.
            const QPointF uv((centre.x() - area.left()) / area.width(), (centre.y() - area.top()) / area.height());
            if (distanceToOutline(outline, centre) < margin || qAbs(uv.x() - 0.5) * area.width() < margin
                || qAbs(uv.y() - 0.5) * area.height() < margin)
                continue;
            QRgb expected = qRgb(0, 0, 0);
            if (outline.containsPoint(centre, Qt::OddEvenFill))
                expected = quadrantAt(uv);
            ++checked;
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    QVERIFY(checked > Size * Size / 2);
}

void TestShapeDraw::texelForPixel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QSize>("size");
    for (const QSize &size : {QSize(Size, Size), QSize(1920, 1080)}) {
        const QByteArray at =
            QByteArray(", ") + QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        // The quads' brush image follows the shape's outline, not the picture's.
        QTest::newRow("full-screen quad, texture" + at) << "fsq" << 1 << size;
        QTest::newRow("quad over the picture, texture" + at) << "quad" << 1 << size;
        QTest::newRow("mesh over the picture, texture" + at) << "mesh" << 1 << size;
        QTest::newRow("mesh over the picture, brush image" + at) << "mesh" << 0 << size;
    }
}

// A picture of the output's size on a shape over the whole picture lands
// texel for pixel and is sampled unfiltered while the shape draws. Linear
// filtering at texel centres would give the same pixels, so the texture
// carries mipmaps (as pictures have them when the options ask) whose smaller
// levels hold one flat colour, and its level of detail is held at 1 or
// more: drawn with its own mipmapped filter it shows that colour, and only
// the unfiltered path shows each texel (the brush image inverted by its
// blending environment over the white colour). Its filters come back after.
void TestShapeDraw::texelForPixel()
{
    QFETCH(QString, kind);
    QFETCH(int, unit);
    QFETCH(QSize, size);

    GLFixture gl;
    QVERIFY(gl.initialise(size));
    QImage picture(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            row[4 * x] = uchar((x * 7 + y * 13) & 0xff);
            row[4 * x + 1] = uchar((x * 29) ^ (y * 3));
            row[4 * x + 2] = uchar((x + 3 * y) * 11);
            row[4 * x + 3] = 255;
        }
    }
    auto texture = QSharedPointer<TestTexture>::create(picture);
    texture->bind();
    QOpenGLFunctions_2_1 *f = gl.functions();
    QImage smaller(size, QImage::Format_RGBA8888);
    smaller.fill(qRgb(255, 0, 255));
    for (int level = 1; (size.width() >> (level - 1)) > 1 || (size.height() >> (level - 1)) > 1; ++level)
        f->glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, qMax(1, size.width() >> level), qMax(1, size.height() >> level),
                        0, GL_RGBA, GL_UNSIGNED_BYTE, smaller.constBits());
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 1.0f);
    texture->release();
    Brush brush;
    if (unit == 0)
        brush.setTexture0(texture);
    else
        brush.setTexture1(texture);
    brush.setTexMapMode1(TexMapMode::Stretch);
    const QSharedPointer<Tool> shape = draggedShape(kind, brush, QPointF(1e-6, 1e-6), QPointF(1, 1));

    const QImage image = drawAlone(gl, *shape).convertToFormat(QImage::Format_RGBA8888);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb texel = picture.pixel(x, y);
            const QRgb expected = unit == 0 ? qRgb(255 - qRed(texel), 255 - qGreen(texel), 255 - qBlue(texel)) : texel;
            if (image.pixel(x, y) != expected)
                QFAIL(qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    texture->bind();
    GLint minFilter = 0;
    GLint magFilter = 0;
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    texture->release();
    QCOMPARE(minFilter, GLint(GL_LINEAR_MIPMAP_LINEAR));
    QCOMPARE(magFilter, GLint(GL_LINEAR));
}

void TestShapeDraw::recordKeptUntilTheOutputHasASize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("lineType");
    QTest::addColumn<Points>("points");
    // The covered area as a union of rectangles, edges on pixel borders.
    QTest::addColumn<Bands>("bands");

    auto line = [](const char *name, ToolLine::LineType type, const Points &points, const Bands &bands) {
        QTest::newRow(name) << "line" << int(type) << points << bands;
    };
    line("pixels", ToolLine::Pixels, {centre(3, 4), centre(40, 20), centre(60, 50)},
         {pixels(3, 4, 1, 1), pixels(40, 20, 1, 1), pixels(60, 50, 1, 1)});
    line("segments", ToolLine::Segments, {{0.0625, 0.125}, {0.9375, 0.125}}, {pixels(4, 5, 56, 6)});
    line("path", ToolLine::Path, {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}},
         {pixels(16, 13, 35, 6), pixels(45, 13, 6, 35)});
    line("loop", ToolLine::Loop, {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}},
         {pixels(13, 13, 38, 6), pixels(13, 45, 38, 6), pixels(13, 13, 6, 38), pixels(45, 13, 6, 38)});
    line("rays", ToolLine::Rays, {{0.25, 0.75}, {0.25, 0.25}, {0.75, 0.75}},
         {pixels(13, 16, 6, 32), pixels(16, 45, 32, 6)});
    const QRectF area = pixels(4, 8, 56, 48);
    QTest::newRow("quad") << "quad" << 0 << Points{area.topLeft(), area.bottomRight()} << Bands{area};
    QTest::newRow("full-screen quad") << "fsq" << 0 << Points{{0, 0}, {1, 1}} << Bands{pixels(0, 0, Size, Size)};
    QTest::newRow("polygon") << "polygon" << 0 << Points(rectangle(area)) << Bands{area};
    QTest::newRow("bezier") << "bezier" << 0 << Points(rectangle(area)) << Bands{area};
}

// Each shape is saved built for the picture's size, its texture fitted to
// it. It is read back as a picture named on the command line is read: the
// texture still opening and no output yet. The texture arrives: the shape
// keeps its record's vertices, as nothing gives the line's width or the fit
// a measure, and draws as saved once the output has its size.
void TestShapeDraw::recordKeptUntilTheOutputHasASize()
{
    QFETCH(QString, kind);
    QFETCH(int, lineType);
    QFETCH(Points, points);
    QFETCH(Bands, bands);

    QVERIFY(mGL.makeCurrent());
    QVERIFY(!App::instance()->outputWindow());
    // Twice as wide as high, the texture fits across the picture over its
    // middle half, repeated above and below, one texel a pixel.
    const QUuid uuid = QUuid::createUuid();
    auto texture = QSharedPointer<TestTexture>::create(quadrantImage().scaled(Size, Size / 2));
    texture->setObjectName(uuid.toString());
    Brush brush;
    brush.setTexture1(texture);
    brush.setTexMapMode1(TexMapMode::Fit);
    const QSharedPointer<Tool> saved = builtShape(kind, lineType, points, brush);
    QTemporaryDir folder;
    QSettings record(folder.filePath("shape.ini"), QSettings::IniFormat);
    saved->saveSettings(record);
    QVector<float> recorded;
    for (const QString &value : record.value("vertex-array").toStringList())
        recorded.append(value.toFloat());
    QVERIFY(!recorded.isEmpty());

    TestTextureSource opening(QSharedPointer<Texture>(), uuid);
    TextureArrivals::instance()->expect(uuid);
    const QSharedPointer<Tool> read = ToolFactory::create(QString::fromLatin1(saved->metaObject()->className()));
    read->loadSettings(record);
    QVERIFY(read->brush().isAwaitingTexture());
    TextureArrivals::instance()->announce(uuid, texture);
    QCOMPARE(read->brush().texture1(), QSharedPointer<Texture>(texture));
    QVERIFY(read->vertices() == recorded);

    GraphicsViewport output;
    output.setRect(0, 0, Size, Size);
    const QImage image = drawAlone(mGL, *read, &output);
    QVERIFY(!image.isNull());
    int lit = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QPointF c = centre(x, y);
            QRgb expected = qRgb(0, 0, 0);
            if (std::any_of(bands.cbegin(), bands.cend(), [&c](const QRectF &band) { return band.contains(c); })) {
                // The texture over rows 16 to 47, repeating.
                const double v = (c.y() * Size - Size / 4) / (Size / 2);
                expected = quadrantAt(QPointF(c.x(), v - std::floor(v)));
                ++lit;
            }
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    QVERIFY(lit > 0);
}

QUENWICK_TEST_MAIN(TestShapeDraw)
#include "tst_shapedraw.moc"
