/*
 * Checks the texture coordinates that TextureProjection derives from a brush, four corners, four
 * mapping points and a 640 by 480 view. Each row sets each texture by its size, texture 1's map
 * mode and both texture matrices. It then compares the projection's three interleaved float
 * arrays: the corners as given, the targets for texture unit 0 and the targets for unit 1.
 */
#include "picture/tools/brush/textureprojection.h"

#include "app/app.h"
#include "media/testtexture.h"
#include "picture/tools/brush/brush.h"
#include "testenvironment.h"

#include <QMatrix4x4>

class TestTextureProjection : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
};

namespace {

// An empty size stands for no texture on that unit, so the brush gets a null pointer.
QSharedPointer<Texture> texture(const QSize &size)
{
    if (size.isEmpty())
        return QSharedPointer<Texture>();
    return QSharedPointer<TestTexture>::create(QImage(size, QImage::Format_ARGB32));
}

// Each array holds four x, y pairs in turn; the expected doubles are narrowed to float first so
// that both sides carry the same rounding.
void compareList(const float (&actual)[8], const QList<QPointF> &expected)
{
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(actual[2 * i], float(expected.at(i).x()));
        QCOMPARE(actual[2 * i + 1], float(expected.at(i).y()));
    }
}

} // namespace

void TestTextureProjection::targets_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("textureSize");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QMatrix4x4>("matrix0");
    QTest::addColumn<QMatrix4x4>("matrix1");
    QTest::addColumn<QList<QPointF>>("mapping");
    QTest::addColumn<QList<QPointF>>("targets0");
    QTest::addColumn<QList<QPointF>>("targets1");

    // Corners of the reference quad in every row: bottom-left, bottom-right, top-right, top-left.
    const QList<QPointF> corners{{0.2, 0.8}, {0.6, 0.8}, {0.6, 0.4}, {0.2, 0.4}};
    const QList<QPointF> square{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // image is the unit square in the corners' order of bottom-left, bottom-right, top-right and
    // top-left, with y growing downwards, which is what the targets are when no texture or matrix
    // changes them.
    const QList<QPointF> image{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int stretch = int(TexMapMode::Stretch);
    const int vertex = int(TexMapMode::Vertex);

    // Without a texture the unit-1 targets are the mapping points themselves.
    QTest::newRow("no textures") << QSize() << QSize() << stretch << QMatrix4x4() << QMatrix4x4() << square << image
                                 << image;
    // e and f are one texel of a 256 by 128 image, and the unit 0 targets shrink by that much on
    // each side.
    const double e = 1.0 / 256, f = 1.0 / 128;
    QTest::newRow("brush image inset by a texel")
        << QSize(256, 128) << QSize() << stretch << QMatrix4x4() << QMatrix4x4() << square
        << QList<QPointF>{{e, 1 - f}, {1 - e, 1 - f}, {1 - e, f}, {e, f}} << image;
    // One texel of the 64 by 32 texture, by which the vertex-mode targets are moved in.
    const double e1 = 1.0 / 64, f1 = 1.0 / 32;
    QTest::newRow("vertex mode follows the mapping points")
        << QSize() << QSize(64, 32) << vertex << QMatrix4x4() << QMatrix4x4()
        << QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}} << image
        << QList<QPointF>{{e1, 1 - f1}, {0.5 - e1, 0.5 - f1}, {1 - e1, f1}, {e1, f1}};
    // In stretch mode texture 1 lands on the reference corners themselves, whatever the mapping
    // points are.
    QTest::newRow("stretch ignores the mapping points")
        << QSize() << QSize(64, 32) << stretch << QMatrix4x4() << QMatrix4x4()
        << QList<QPointF>{{0.3, 0.1}, {1, 0}, {0, 1}, {0.5, 0.5}} << image << corners;
    QMatrix4x4 scaled;
    scaled.scale(2);
    QMatrix4x4 moved;
    moved.translate(0.5, 0.25);
    // The matrices act on the image points: scaling by 2 turns (0, 1) into (0, 2), and the
    // translation by (0.5, 0.25) turns (0, 1) into (0.5, 1.25).
    QTest::newRow("texture matrices") << QSize() << QSize() << stretch << scaled << moved << square
                                      << QList<QPointF>{{0, 2}, {2, 2}, {2, 0}, {0, 0}}
                                      << QList<QPointF>{{0.5, 1.25}, {1.5, 1.25}, {1.5, 0.25}, {0.5, 0.25}};
}

void TestTextureProjection::targets()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, textureSize);
    QFETCH(int, mode);
    QFETCH(QMatrix4x4, matrix0);
    QFETCH(QMatrix4x4, matrix1);
    QFETCH(QList<QPointF>, mapping);
    QFETCH(QList<QPointF>, targets0);
    QFETCH(QList<QPointF>, targets1);

    Brush brush;
    brush.setTexture0(texture(imageSize));
    brush.setTexture1(texture(textureSize));
    // The mode travels through the data table as an int and is cast back here.
    brush.setTexMapMode1(TexMapMode(mode));
    brush.setTexMat0(matrix0);
    brush.setTexMat1(matrix1);

    const QPointF corners[4] = {{0.2, 0.8}, {0.6, 0.8}, {0.6, 0.4}, {0.2, 0.4}};
    const TextureProjection projection(brush, corners, mapping, QSize(640, 480));
    // mCorners must hold the given corners unchanged, narrowed to float.
    compareList(projection.mCorners, QList<QPointF>(std::begin(corners), std::end(corners)));
    compareList(projection.mTargets0, targets0);
    compareList(projection.mTargets1, targets1);
}

QUENWICK_TEST_MAIN(TestTextureProjection)
#include "tst_textureprojection.moc"
