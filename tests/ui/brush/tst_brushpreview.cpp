#include "app/app.h"
#include "gl/glfixture.h"
#include "media/testtexture.h"
#include "picture/tools/brush/brush.h"
#include "picturechecks.h"
#include "testenvironment.h"
#include "ui/brush/brushpreview.h"

#include <QMatrix4x4>

// The brush preview drawn under Xvfb over an opaque background: the brush's
// texture across the picture as its matrix maps it, at half the colour's
// opacity, with no brush image.
class TestBrushPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void halfTransparentTexturedQuad_data();
    void halfTransparentTexturedQuad();

private:
    GLFixture mGL;
};

namespace {

const int Size = 64;
const QRgb Background = qRgb(0, 0, 200);

} // namespace

void TestBrushPreview::initTestCase()
{
    QVERIFY(mGL.initialise(QSize(Size, Size)));
}

void TestBrushPreview::halfTransparentTexturedQuad_data()
{
    QTest::addColumn<bool>("textured");
    // How many times the texture repeats across the picture.
    QTest::addColumn<int>("repeats");
    QTest::newRow("colour only") << false << 1;
    QTest::newRow("texture across the picture") << true << 1;
    QTest::newRow("texture matrix: twice each way") << true << 2;
}

void TestBrushPreview::halfTransparentTexturedQuad()
{
    QFETCH(bool, textured);
    QFETCH(int, repeats);

    QVERIFY(mGL.makeCurrent());
    Brush brush;
    brush.setColor1(QColor(255, 255, 255));
    // A black brush image would darken everything it covers.
    QImage black(8, 8, QImage::Format_ARGB32);
    black.fill(Qt::black);
    brush.setTexture0(QSharedPointer<TestTexture>::create(black));
    if (textured)
        brush.setTexture1(QSharedPointer<TestTexture>::create(quadrantImage()));
    QMatrix4x4 matrix;
    matrix.scale(repeats, repeats);
    brush.setTexMat1(matrix);

    mGL.beginDrawing();
    QOpenGLFunctions_2_1 *f = mGL.functions();
    f->glClearColor(0, 0, 200 / 255.0f, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    BrushPreview::draw(brush, nullptr);
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
    // The colour channels as blended, whatever alpha the blend left.
    QImage image(Size, Size, QImage::Format_RGBA8888);
    f->glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    image = image.mirrored().convertToFormat(QImage::Format_RGB32);

    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const double u = (x + 0.5) / Size * repeats;
            const double v = (y + 0.5) / Size * repeats;
            const double fu = u - std::floor(u);
            const double fv = v - std::floor(v);
            // Texel borders may go either way.
            if (qAbs(fu - 0.5) * Size / repeats < 1.5 || qAbs(fv - 0.5) * Size / repeats < 1.5
                || fu * Size / repeats < 1.5 || fv * Size / repeats < 1.5)
                continue;
            const QRgb texel = textured ? Quadrants[(fv > 0.5 ? 2 : 0) + (fu > 0.5 ? 1 : 0)] : qRgb(255, 255, 255);
            const QRgb expected = qRgb((qRed(texel) + qRed(Background)) / 2, (qGreen(texel) + qGreen(Background)) / 2,
                                       (qBlue(texel) + qBlue(Background)) / 2);
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected),
                     qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(image.pixel(x, y), 8, 16)
                                    .arg(expected, 8, 16)));
        }
    }
}

QUENWICK_TEST_MAIN(TestBrushPreview)
#include "tst_brushpreview.moc"
