#include "gl/glfixture.h"
#include "testenvironment.h"

#include "app/app.h"
#include "textures/gltexturebin.h"
#include "textures/images/texturebrush.h"

namespace {

// A picture of four colours, one per quarter.
QImage quarters()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, x < 4 ? (y < 4 ? 0xffff0000 : 0xff00ff00) : (y < 4 ? 0xff0000ff : 0xffffffff));
    return image;
}

} // namespace

class TestTextureBrush : public QObject
{
    Q_OBJECT

private slots:
    void uploadsMipmappedImageAtFirstBind();
    void releasedWithoutContextWaitsForOne();
};

void TestTextureBrush::uploadsMipmappedImageAtFirstBind()
{
    GLFixture gl;
    if (!gl.initialise(QSize(4, 4)))
        QSKIP("No OpenGL context");
    TextureBrush texture(QStringLiteral("q.png"), quarters());
    QCOMPARE(texture.textureSize(), QSize(8, 8));
    QCOMPARE(texture.name(), QStringLiteral("q.png"));
    texture.bind();
    QOpenGLFunctions_2_1 *f = gl.functions();
    QImage level0(8, 8, QImage::Format_ARGB32);
    f->glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, level0.bits());
    // The smallest level averages the four colours.
    quint32 last = 0;
    f->glGetTexImage(GL_TEXTURE_2D, 3, GL_BGRA, GL_UNSIGNED_BYTE, &last);
    GLint minFilter = 0;
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    texture.release();
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
    QCOMPARE(level0, quarters());
    QVERIFY2(fuzzyColour(last, qRgb(128, 128, 128), 2), qPrintable(QString::number(last, 16)));
    QCOMPARE(minFilter, GLint(GL_LINEAR_MIPMAP_LINEAR));
}

void TestTextureBrush::releasedWithoutContextWaitsForOne()
{
    GLFixture gl;
    if (!gl.initialise(QSize(4, 4)))
        QSKIP("No OpenGL context");
    {
        TextureBrush texture(QStringLiteral("q.png"), quarters());
        texture.bind();
        texture.release();
        gl.doneCurrent();
    }
    QCOMPARE(GLTextureBin::pending(), 1);
    QVERIFY(gl.makeCurrent());
    TextureBrush next(QStringLiteral("n.png"), quarters());
    next.bind();
    next.release();
    QCOMPARE(GLTextureBin::pending(), 0);
}

QUENWICK_TEST_MAIN(TestTextureBrush)
#include "tst_texturebrush.moc"
