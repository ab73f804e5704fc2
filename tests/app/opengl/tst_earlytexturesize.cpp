#include "app/app.h"
#include "app/opengl/earlytexturesize.h"
#include "gl/glfixture.h"
#include "testenvironment.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>

// The largest texture size read before any window draws: from a throwaway
// context when none is current, or from the current one, which stays current
// for the drawing that follows.
class TestEarlyTextureSize : public QObject
{
    Q_OBJECT

private slots:
    void withoutAContextLeavesNoneCurrent();
    void currentContextAnswersAndStaysCurrent();
};

void TestEarlyTextureSize::withoutAContextLeavesNoneCurrent()
{
    QVERIFY(!QOpenGLContext::currentContext());
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    GLint expected = 0;
    gl.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    const bool expectedNpot = gl.context()->functions()->hasOpenGLFeature(QOpenGLFunctions::NPOTTextures);
    gl.doneCurrent();
    bool npot = !expectedNpot;
    QCOMPARE(EarlyTextureSize::read(&npot), int(expected));
    QCOMPARE(npot, expectedNpot);
    QVERIFY(!QOpenGLContext::currentContext());
}

void TestEarlyTextureSize::currentContextAnswersAndStaysCurrent()
{
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    GLint expected = 0;
    gl.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    QVERIFY(expected > 0);
    QCOMPARE(EarlyTextureSize::read(), int(expected));
    QCOMPARE(QOpenGLContext::currentContext(), gl.context());
}

QUENWICK_TEST_MAIN(TestEarlyTextureSize)
#include "tst_earlytexturesize.moc"
