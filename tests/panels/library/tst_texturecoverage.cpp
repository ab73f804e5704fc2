#include "app/app.h"
#include "gl/glfixture.h"
#include "inputfeeder.h"
#include "media/gifbytes.h"
#include "media/texturetiles.h"
#include "panels/library/texturerecord.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/strokes/strokesettings.h"
#include "picturechecks.h"
#include "testenvironment.h"
#include "textures/texture.h"

#include <QFile>
#include <QTemporaryDir>

// A GIF of an odd size opened as the Textures dock opens it (Load, on the
// thread pool) and as a picture file opens it (the brush record naming the
// library entry), laid over the whole output by every shape kind, with the
// driver's non-power-of-two textures and without them (storage padded up to
// powers of two): the output shows the whole picture, cell by cell.
class TestTextureCoverage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void coversEveryShape_data();
    void coversEveryShape();

private:
    QString makeGif(const QSize &size);
    QSharedPointer<Texture> openFromDock(TextureWidget &panel, const QString &file);
    void openFromPicture(TextureWidget &panel, const QString &file, Brush &brush);
    QSharedPointer<Tool> shapeOver(const QString &kind, const Brush &brush);

    GLFixture mGL;
    GraphicsViewport mViewport;
    QTemporaryDir mFolder;
};

namespace {

const int Size = 64;
// The picture is a grid of Cells by Cells colours.
const int Cells = 4;

QRgb cellColour(int column, int row)
{
    return qRgb(30 + 70 * column, 30 + 70 * row, 15 * (column + Cells * row));
}

} // namespace

void TestTextureCoverage::initTestCase()
{
    mViewport.setRect(0, 0, Size, Size);
    QVERIFY(mGL.initialise(QSize(Size, Size)));
    // The first context decides for the run, as the output window's does.
    App::instance()->initialiseOpenGL(nullptr);
    QVERIFY(App::instance()->openGLInitialised());
}

void TestTextureCoverage::cleanup()
{
    App::instance()->setNpotTextures(true);
}

QString TestTextureCoverage::makeGif(const QSize &size)
{
    GifLayout layout;
    layout.screen = size;
    for (int row = 0; row < Cells; ++row) {
        for (int column = 0; column < Cells; ++column)
            layout.map << cellColour(column, row);
    }
    GifFrameLayout frame;
    frame.rect = QRect(QPoint(0, 0), size);
    frame.delay = -1;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            frame.indices.append(char(x * Cells / size.width() + Cells * (y * Cells / size.height())));
    }
    layout.frames << frame;
    const QString path = mFolder.filePath(QStringLiteral("%1x%2.gif").arg(size.width()).arg(size.height()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(gifBytes(layout)) <= 0)
        return QString();
    return path;
}

QSharedPointer<Texture> TestTextureCoverage::openFromDock(TextureWidget &panel, const QString &file)
{
    // Load with one file: the tile is added and picked, and the pool opens it.
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(file));
    pick(panel, tile);
    return tile->texture();
}

void TestTextureCoverage::openFromPicture(TextureWidget &panel, const QString &file, Brush &brush)
{
    // The picture's texture group names the entry; a shape's brush record names its uuid.
    TextureEntry entry;
    entry.uuid = QUuid::createUuid();
    entry.fileName = file;
    QSettings picture(mFolder.filePath(QStringLiteral("picture.ini")), QSettings::IniFormat);
    picture.clear();
    picture.beginGroup(QStringLiteral("textures"));
    picture.beginWriteArray(QStringLiteral("entries"));
    picture.setArrayIndex(0);
    TextureRecord::writeElement(picture, entry);
    picture.endArray();
    picture.endGroup();
    picture.beginGroup(QStringLiteral("brush"));
    picture.setValue(QStringLiteral("texture1"), entry.uuid.toString());
    picture.endGroup();

    panel.pictureLoad(&picture, 0);
    picture.beginGroup(QStringLiteral("brush"));
    brush.loadSettings(picture);
    picture.endGroup();
    // The texture may come from the thread pool after the record was read.
    waitUntil([&brush]() { return !brush.texture1().isNull(); });
}

QSharedPointer<Tool> TestTextureCoverage::shapeOver(const QString &kind, const Brush &brush)
{
    const QSize output(Size, Size);
    const QPointF corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (kind == QLatin1String("polygon")) {
        auto polygon = QSharedPointer<ToolPolygon>::create(brush);
        for (const QPointF &corner : corners)
            polygon->addPoint(corner);
        polygon->redraw(output);
        return polygon;
    }
    if (kind == QLatin1String("bezier")) {
        auto bezier = QSharedPointer<ToolBezier>::create(brush);
        for (const QPointF &corner : corners)
            bezier->insertControlPoint(bezier->controls().size(), CurvePoint{corner, corner, corner});
        bezier->updateCurve(output);
        return bezier;
    }
    if (kind == QLatin1String("path")) {
        // Half as high as the output, through its middle from edge to edge.
        auto path = QSharedPointer<ToolLine>::create(brush, ToolLine::Path, Size / 4.0);
        for (double x : {0.0, 0.5, 1.0})
            path->addPoint(QPointF(x, 0.5));
        path->redraw(output);
        return path;
    }
    if (kind == QLatin1String("stroke")) {
        // One dab as large as the output, at its centre.
        QSharedDataPointer<StrokeSettings> settings(new StrokeSettings);
        settings->setInterpolation(StrokeInterpolation::None);
        settings->setRotationType(StrokeRotation::Angle);
        settings->setSize(Size);
        auto stroke = QSharedPointer<ToolBrush>::create(brush, settings);
        const InputPoint press(&mViewport, QPointF(0.5, 0.5), true, false, 0);
        stroke->inputEvent(press, InputPoint());
        stroke->inputEvent(InputPoint(&mViewport, QPointF(0.5, 0.5), false, false, 1), press);
        return stroke;
    }
    // A drag from just inside the top left corner (a first sample at (0, 0) anchors again).
    const QSharedPointer<Tool> shape = draggedShape(kind, brush, QPointF(0.001, 0.001), QPointF(1, 1), &mViewport);
    shape->redraw(output);
    return shape;
}

void TestTextureCoverage::coversEveryShape_data()
{
    QTest::addColumn<bool>("dock");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("npot");
    QTest::addColumn<QString>("kind");
    const QStringList kinds{"quad", "polygon", "mesh", "bezier", "path", "stroke", "fsq"};
    for (bool dock : {true, false}) {
        for (const QSize &size : {QSize(200, 150), QSize(320, 240)}) {
            for (bool npot : {true, false}) {
                for (const QString &kind : kinds) {
                    QTest::addRow("%s, %dx%d, %s, %s", dock ? "dock" : "picture", size.width(), size.height(),
                                  npot ? "npot" : "padded", qPrintable(kind))
                        << dock << size << npot << kind;
                }
            }
        }
    }
}

void TestTextureCoverage::coversEveryShape()
{
    QFETCH(bool, dock);
    QFETCH(QSize, size);
    QFETCH(bool, npot);
    QFETCH(QString, kind);

    const QString gif = makeGif(size);
    QVERIFY(!gif.isEmpty());
    App::instance()->setNpotTextures(npot);
    QVERIFY(mGL.makeCurrent());
    TextureWidget panel;
    Brush brush;
    if (dock)
        brush.setTexture1(openFromDock(panel, gif));
    else
        openFromPicture(panel, gif, brush);
    const QSharedPointer<Texture> texture = brush.texture1();
    QVERIFY(texture);
    QCOMPARE(texture->imageSize(), size);
    // Without the driver's support the storage is padded, as a driver without it needs.
    const QSize storage = npot ? size : QSize(nextPowerOfTwo(size.width()), nextPowerOfTwo(size.height()));
    QCOMPARE(texture->textureSize(), storage);
    brush.setTexMapMode1(TexMapMode::Stretch);

    QVERIFY(mGL.makeCurrent());
    const QSharedPointer<Tool> shape = shapeOver(kind, brush);
    const QImage image = drawAlone(mGL, *shape);
    QVERIFY(!image.isNull());
    // The middle of every cell the shape covers (the path covers the middle rows).
    const int firstRow = kind == QLatin1String("path") ? 1 : 0;
    for (int row = firstRow; row < Cells - firstRow; ++row) {
        for (int column = 0; column < Cells; ++column) {
            const int x = (2 * column + 1) * Size / (2 * Cells);
            const int y = (2 * row + 1) * Size / (2 * Cells);
            const QRgb expected = cellColour(column, row);
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected, 2), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
}

QUENWICK_TEST_MAIN(TestTextureCoverage)
#include "tst_texturecoverage.moc"
