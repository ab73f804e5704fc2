#include "app/app.h"
#include "glfixture.h"
#include "testenvironment.h"

// Proves the OpenGL fixture: a fixed-function quad drawn in picture
// coordinates lands on the expected pixels, read back top row first.
class TestGLFixture : public QObject
{
    Q_OBJECT

private slots:
    void drawsAndReadsBack()
    {
        GLFixture gl;
        QVERIFY(gl.initialise(QSize(8, 4)));
        gl.beginDrawing();
        QOpenGLFunctions_2_1 *f = gl.functions();
        f->glClearColor(0, 0, 1, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        // The left half of the top row: x 0..0.5, y 0..0.25.
        f->glColor4f(1, 0, 0, 1);
        f->glBegin(GL_QUADS);
        f->glVertex2f(0, 0);
        f->glVertex2f(0.5f, 0);
        f->glVertex2f(0.5f, 0.25f);
        f->glVertex2f(0, 0.25f);
        f->glEnd();
        const QImage image = gl.readPixels();
        QCOMPARE(image.size(), QSize(8, 4));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                const QRgb expected = (y == 0 && x < 4) ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 255);
                QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }
};

QUENWICK_TEST_MAIN(TestGLFixture)
#include "tst_glfixture.moc"
