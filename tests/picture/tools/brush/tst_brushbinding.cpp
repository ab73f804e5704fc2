/*
 * Tests that binding a Brush sets the fixed-function OpenGL state it needs and that releasing it
 * puts that state back. The state covered is current colour, blending, texture units 0 and 1,
 * their environments and wrap modes, and the unit-1 texture matrix. GLState snapshots are taken
 * before bind, while bound and after release, and then compared. The drawing tests draw a unit
 * quad with the brush bound into the fixture's 4 by 4 surface and check each pixel. init runs
 * before every test, so each one starts with a current context and the global time at 0.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "media/testtexture.h"
#include "picture/tools/brush/brush.h"
#include "testenvironment.h"

#include <QVector>

namespace {

// The texture state a brush touches, on one texture unit.
struct UnitState
{
    GLint enabled2D = 0;
    GLint enabledRectangle = 0;
    GLint binding2D = 0;
    GLint bindingRectangle = 0;
    GLint environment = 0;
    // Sized to 16 up front because glGetFloatv writes the whole matrix straight into data(); it
    // keeps OpenGL's column-major order.
    QVector<GLfloat> matrix = QVector<GLfloat>(16);

    // Comparing the matrix as well catches a scrolled or rescaled texture matrix that release
    // failed to reset.
    bool operator==(const UnitState &o) const
    {
        return enabled2D == o.enabled2D && enabledRectangle == o.enabledRectangle && binding2D == o.binding2D
            && bindingRectangle == o.bindingRectangle && environment == o.environment && matrix == o.matrix;
    }
};

// Global state plus units 0 and 1: the tests show the brush image going to unit 0 and the texture
// to unit 1.
struct GLState
{
    GLint blend = 0;
    GLint activeTexture = 0;
    GLint matrixMode = 0;
    UnitState units[2];

    bool operator==(const GLState &o) const
    {
        return blend == o.blend && activeTexture == o.activeTexture && matrixMode == o.matrixMode
            && units[0] == o.units[0] && units[1] == o.units[1];
    }
};

// Per-unit state can only be read for the active unit, so each unit is made active in turn;
// GL_TEXTURE_MATRIX reads the active unit's matrix whatever the matrix mode.
GLState queryState(QOpenGLFunctions_2_1 *f)
{
    GLState state;
    f->glGetIntegerv(GL_BLEND, &state.blend);
    f->glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
    f->glGetIntegerv(GL_MATRIX_MODE, &state.matrixMode);
    for (int unit = 0; unit < 2; ++unit) {
        UnitState &u = state.units[unit];
        f->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        u.enabled2D = f->glIsEnabled(GL_TEXTURE_2D);
        u.enabledRectangle = f->glIsEnabled(GL_TEXTURE_RECTANGLE);
        f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &u.binding2D);
        f->glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &u.bindingRectangle);
        f->glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &u.environment);
        f->glGetFloatv(GL_TEXTURE_MATRIX, u.matrix.data());
    }
    // Puts back the unit read at the start, so taking a snapshot leaves the active unit as it
    // found it and a later bind starts from the same state.
    f->glActiveTexture(GLenum(state.activeTexture));
    return state;
}

// OpenGL returns column-major values and QMatrix4x4's array constructor reads row-major, so the
// transpose gives the matrix as OpenGL applies it to coordinates.
QMatrix4x4 textureMatrix(QOpenGLFunctions_2_1 *f)
{
    GLfloat values[16];
    f->glGetFloatv(GL_TEXTURE_MATRIX, values);
    return QMatrix4x4(values).transposed();
}

// A 2 by 2 picture: red, green on top; blue, white below.
QImage quadrants()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    return image;
}

// The global time the brush scrolls its texture by: in fixed-step mode a
// fresh start begins at 0 and one tick advances the time by one step.
void setGlobalTime(qint64 time)
{
    App *app = App::instance();
    // A step of 0 is never set: time 0 uses step 1 and simply skips the tick, so the time stays 0.
    app->setGlobalTimeStep(time > 0 ? time : 1);
    // Starting and then stopping at once leaves a fresh start at 0, so the single tick below moves
    // the time by exactly one step; setGlobalTime(2500) uses step 2500 and ends at 2500.
    app->startGlobalTimer(-1);
    app->stopGlobalTimer();
    if (time > 0)
        app->onGlobalTimer();
}

// Per-channel product, the result GL_MODULATE gives for a texel; colour (255, 128, 64, 255) with
// the green texel gives (0, 128, 0, 255).
QColor modulate(const QColor &colour, QRgb texel)
{
    return QColor::fromRgbF(colour.redF() * qRed(texel) / 255.0, colour.greenF() * qGreen(texel) / 255.0,
                            colour.blueF() * qBlue(texel) / 255.0, colour.alphaF() * qAlpha(texel) / 255.0);
}

} // namespace

// Binding a brush to OpenGL: the state it sets, the state it restores, and
// what a shape drawn with it looks like.
class TestBrushBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bindThenReleaseRestoresState_data();
    void bindThenReleaseRestoresState();
    void bindSetsColourAndBlending_data();
    void bindSetsColourAndBlending();
    void bindSetsTextureEnvironmentsAndWrap();
    void scrollingTextureMatrix_data();
    void scrollingTextureMatrix();
    void rectangleTextureMatrix();
    void paddedStorageMatrixFindsThePicture();
    void drawsModulatedTexture_data();
    void drawsModulatedTexture();
    void drawsBrushImageBlendedIntoColour();

private:
    // Owns the 4 by 4 context; f is borrowed from it in initTestCase and stays valid while the
    // fixture lives.
    GLFixture mGL;
    QOpenGLFunctions_2_1 *f = nullptr;
};

void TestBrushBinding::initTestCase()
{
    QVERIFY(mGL.initialise(QSize(4, 4)));
    f = mGL.functions();
    // Several rows bind GL_TEXTURE_RECTANGLE; failing here in initTestCase stops the whole class
    // rather than failing each test on its own.
    QVERIFY(mGL.context()->hasExtension(QByteArrayLiteral("GL_ARB_texture_rectangle")));
}

void TestBrushBinding::init()
{
    QVERIFY(mGL.makeCurrent());
    mGL.beginDrawing();
    // Resets time so tests that never set it see no scrolling left over from an earlier test.
    setGlobalTime(0);
}

void TestBrushBinding::bindThenReleaseRestoresState_data()
{
    // Texture columns: 0 none, 1 2D, 2 rectangle.
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("texture");
    QTest::addColumn<bool>("blending");
    QTest::addColumn<double>("speed");
    QTest::newRow("colour only") << 0 << 0 << true << 0.0;
    QTest::newRow("blending off") << 0 << 0 << false << 0.0;
    QTest::newRow("brush image") << 1 << 0 << true << 0.0;
    QTest::newRow("texture") << 0 << 1 << true << 0.0;
    QTest::newRow("scrolling texture") << 0 << 1 << true << 0.3;
    QTest::newRow("both") << 1 << 1 << true << 0.0;
    QTest::newRow("both, blending off") << 1 << 1 << false << 0.0;
    QTest::newRow("rectangle texture") << 0 << 2 << true << 0.0;
    QTest::newRow("image and rectangle texture") << 1 << 2 << true << 0.0;
}

void TestBrushBinding::bindThenReleaseRestoresState()
{
    QFETCH(int, image);
    QFETCH(int, texture);
    QFETCH(bool, blending);
    QFETCH(double, speed);
    // Kind 0 leaves the pointer null, so that texture slot stays empty.
    auto make = [](int kind) {
        QSharedPointer<TestTexture> made;
        if (kind != 0)
            made = QSharedPointer<TestTexture>::create(quadrants(), QSize(),
                                                       kind == 2 ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
        return made;
    };
    // Gives the scrolling row a non-identity matrix, 0.3 × 2.5 s = 0.75 cycles, so release must
    // reset it for the final comparison to pass.
    setGlobalTime(2500);
    Brush brush;
    brush.setTexture0(make(image));
    brush.setTexture1(make(texture));
    brush.setBlendingEnabled(blending);
    brush.setSpeedX(speed);

    // Taken after init but before bind, so it is the state release has to reproduce exactly.
    const GLState before = queryState(f);
    brush.bind();
    const GLState bound = queryState(f);
    QCOMPARE(bound.blend, GLint(blending));
    QCOMPARE(bound.units[0].enabled2D, GLint(image == 1));
    QCOMPARE(bound.units[1].enabled2D, GLint(texture == 1));
    QCOMPARE(bound.units[1].enabledRectangle, GLint(texture == 2));
    // The brush leaves unit 1 active only when it has a texture there; release must then return to
    // the unit recorded in before.
    QCOMPARE(bound.activeTexture, GLint(texture ? GL_TEXTURE1 : GL_TEXTURE0));
    brush.release();
    // Checked before the final snapshot so a bad enum in bind or release shows up as an error here
    // rather than as a state mismatch.
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
    QVERIFY(queryState(f) == before);
}

void TestBrushBinding::bindSetsColourAndBlending_data()
{
    QTest::addColumn<bool>("blending");
    QTest::addColumn<GLenum>("equationRGB");
    QTest::addColumn<GLenum>("equationAlpha");
    QTest::addColumn<GLenum>("srcRGB");
    QTest::addColumn<GLenum>("srcAlpha");
    QTest::addColumn<GLenum>("dstRGB");
    QTest::addColumn<GLenum>("dstAlpha");
    QTest::newRow("defaults") << true << GLenum(GL_FUNC_ADD) << GLenum(GL_FUNC_ADD) << GLenum(GL_SRC_ALPHA)
                              << GLenum(GL_SRC_ALPHA) << GLenum(GL_ONE_MINUS_SRC_ALPHA)
                              << GLenum(GL_ONE_MINUS_SRC_ALPHA);
    QTest::newRow("separate") << true << GLenum(GL_FUNC_SUBTRACT) << GLenum(GL_MAX) << GLenum(GL_ONE) << GLenum(GL_ZERO)
                              << GLenum(GL_DST_COLOR) << GLenum(GL_ONE_MINUS_DST_ALPHA);
    // Blending is off in this row, yet every equation and factor is still checked below, so bind
    // must set them whether or not blending is enabled.
    QTest::newRow("reverse, blending off")
        << false << GLenum(GL_FUNC_REVERSE_SUBTRACT) << GLenum(GL_MIN) << GLenum(GL_DST_ALPHA) << GLenum(GL_ONE)
        << GLenum(GL_SRC_COLOR) << GLenum(GL_ZERO);
}

void TestBrushBinding::bindSetsColourAndBlending()
{
    QFETCH(bool, blending);
    QFETCH(GLenum, equationRGB);
    QFETCH(GLenum, equationAlpha);
    QFETCH(GLenum, srcRGB);
    QFETCH(GLenum, srcAlpha);
    QFETCH(GLenum, dstRGB);
    QFETCH(GLenum, dstAlpha);
    Brush brush;
    // Each channel is an exact fifth of 255: 51/255 = 0.2, 102 = 0.4, 153 = 0.6, 204 = 0.8;
    // QCOMPARE compares floats fuzzily.
    brush.setColor1(QColor(51, 102, 153, 204));
    brush.setBlendingEnabled(blending);
    brush.setBlendingEquationRGB(equationRGB);
    brush.setBlendingEquationAlpha(equationAlpha);
    brush.setBlendingFuncSrcRGB(srcRGB);
    brush.setBlendingFuncSrcAlpha(srcAlpha);
    brush.setBlendingFuncDstRGB(dstRGB);
    brush.setBlendingFuncDstAlpha(dstAlpha);
    brush.bind();

    GLfloat colour[4];
    f->glGetFloatv(GL_CURRENT_COLOR, colour);
    QCOMPARE(colour[0], 0.2f);
    QCOMPARE(colour[1], 0.4f);
    QCOMPARE(colour[2], 0.6f);
    QCOMPARE(colour[3], 0.8f);
    QCOMPARE(bool(f->glIsEnabled(GL_BLEND)), blending);
    GLint value = 0;
    f->glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    QCOMPARE(GLenum(value), equationRGB);
    f->glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
    QCOMPARE(GLenum(value), equationAlpha);
    f->glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    QCOMPARE(GLenum(value), srcRGB);
    f->glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    QCOMPARE(GLenum(value), srcAlpha);
    f->glGetIntegerv(GL_BLEND_DST_RGB, &value);
    QCOMPARE(GLenum(value), dstRGB);
    f->glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    QCOMPARE(GLenum(value), dstAlpha);
    brush.release();
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
}

void TestBrushBinding::bindSetsTextureEnvironmentsAndWrap()
{
    QSharedPointer<TestTexture> image = QSharedPointer<TestTexture>::create(quadrants());
    QSharedPointer<TestTexture> texture = QSharedPointer<TestTexture>::create(quadrants());
    Brush brush;
    brush.setTexture0(image);
    brush.setTexture1(texture);
    // Only the brush-wide wrap settings are given; the asserts below expect them on unit 1's
    // texture and not on unit 0's.
    brush.setWrapX(GL_CLAMP);
    brush.setWrapY(GL_MIRRORED_REPEAT);
    brush.bind();

    GLint value = 0;
    f->glActiveTexture(GL_TEXTURE0);
    f->glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    // Unit 0 uses GL_BLEND so the brush image mixes the current colour, as
    // drawsBrushImageBlendedIntoColour shows.
    QCOMPARE(value, GLint(GL_BLEND));
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    QCOMPARE(GLuint(value), image->textureId());
    // Unit 0's wrap modes are the brush image's own.
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    QCOMPARE(value, GLint(GL_REPEAT));

    f->glActiveTexture(GL_TEXTURE1);
    f->glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    QCOMPARE(value, GLint(GL_MODULATE));
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    QCOMPARE(GLuint(value), texture->textureId());
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    QCOMPARE(value, GLint(GL_CLAMP));
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    QCOMPARE(value, GLint(GL_MIRRORED_REPEAT));
    // Bind edits unit 1's texture matrix but must leave the matrix mode at GL_MODELVIEW for the
    // caller's drawing.
    f->glGetIntegerv(GL_MATRIX_MODE, &value);
    QCOMPARE(value, GLint(GL_MODELVIEW));
    brush.release();

    // Release leaves both environments at GL_MODULATE.
    f->glActiveTexture(GL_TEXTURE0);
    f->glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    QCOMPARE(value, GLint(GL_MODULATE));
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));
}

void TestBrushBinding::scrollingTextureMatrix_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("globalTime");
    QTest::addColumn<float>("offset");
    QTest::newRow("still") << 0.0 << qint64(6000) << 0.0f;
    // 0.25 cycles per second for 6 s is 1.5 cycles; the fraction 0.5 is negated to give -0.5.
    QTest::newRow("quarter a second at 6 s") << 0.25 << qint64(6000) << -0.5f;
    // 0.5 × 4 s = 2 whole cycles, so the fraction and the offset are 0.
    QTest::newRow("whole cycles") << 0.5 << qint64(4000) << 0.0f;
    // 1.5 × 1 s = 1.5 cycles, the same offset as the quarter-speed row.
    QTest::newRow("fast") << 1.5 << qint64(1000) << -0.5f;
    // A negative speed still keeps the offset within [0, 1).
    QTest::newRow("backwards") << -0.25 << qint64(1000) << -0.75f;
}

void TestBrushBinding::scrollingTextureMatrix()
{
    QFETCH(double, speed);
    QFETCH(qint64, globalTime);
    QFETCH(float, offset);
    setGlobalTime(globalTime);
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(quadrants()));
    brush.setSpeedX(speed);
    brush.bind();
    // Scrolling moves s only, so the expected matrix is a pure x translation by offset.
    QMatrix4x4 expected;
    expected.translate(offset, 0, 0);
    QCOMPARE(textureMatrix(f), expected);
    // Unit 0's matrix is not touched.
    f->glActiveTexture(GL_TEXTURE0);
    QVERIFY(textureMatrix(f).isIdentity());
    brush.release();
}

void TestBrushBinding::rectangleTextureMatrix()
{
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(quadrants(), QSize(64, 32), GL_TEXTURE_RECTANGLE));
    brush.setSpeedX(0.25);
    setGlobalTime(6000);
    brush.bind();
    // The 2 by 2 picture lies at the bottom of the 64 by 32 storage, whose
    // rows go up: (s, t) becomes the texel (2 s, 32 - 2 t); the speed plays no part.
    const QMatrix4x4 matrix = textureMatrix(f);
    QCOMPARE(matrix.map(QVector3D(0, 0, 0)), QVector3D(0, 32, 0));
    QCOMPARE(matrix.map(QVector3D(1, 1, 0)), QVector3D(2, 30, 0));
    // Traced: s 0.25 gives 2 × 0.25 = 0.5 and t 0.75 gives 32 - 1.5 = 30.5.
    QCOMPARE(matrix.map(QVector3D(0.25f, 0.75f, 0)), QVector3D(0.5f, 30.5f, 0));
    brush.release();
}

void TestBrushBinding::paddedStorageMatrixFindsThePicture()
{
    // A 2 by 2 picture in the top left of 8 by 4 storage, scrolled half a cycle.
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(quadrants(), QSize(8, 4)));
    brush.setSpeedX(0.25);
    // 0.25 cycles per second for 2 s is half a cycle, so s is shifted by -0.5 before scaling by
    // the picture's share of the storage: 2/8 across, 2/4 down.
    setGlobalTime(2000);
    brush.bind();
    const QMatrix4x4 matrix = textureMatrix(f);
    // The picture's far corner is the storage texel boundary (2, 2).
    QCOMPARE(matrix.map(QVector3D(1.5f, 1, 0)), QVector3D(0.25f, 0.5f, 0));
    // s 0.5 - 0.5 = 0, so this point lands on the picture's origin.
    QCOMPARE(matrix.map(QVector3D(0.5f, 0, 0)), QVector3D(0, 0, 0));
    brush.release();
}

void TestBrushBinding::drawsModulatedTexture_data()
{
    QTest::addColumn<bool>("rectangle");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("globalTime");
    QTest::newRow("2D") << false << 0.0 << qint64(0);
    QTest::newRow("rectangle") << true << 0.0 << qint64(0);
    // Half a cycle later the left and right halves have swapped.
    QTest::newRow("scrolled half") << false << 0.25 << qint64(2000);
}

void TestBrushBinding::drawsModulatedTexture()
{
    QFETCH(bool, rectangle);
    QFETCH(double, speed);
    QFETCH(qint64, globalTime);
    setGlobalTime(globalTime);
    const QImage picture = quadrants();
    const QColor colour(255, 128, 64, 255);
    Brush brush;
    brush.setColor1(colour);
    // With blending off the pixel is the fragment colour itself, alpha included, which modulate
    // predicts.
    brush.setBlendingEnabled(false);
    brush.setSpeedX(speed);
    brush.setTexture1(
        QSharedPointer<TestTexture>::create(picture, QSize(), rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D));

    // Cleared to transparent black so a pixel the quad missed cannot match any expected colour, as
    // every one is opaque.
    f->glClearColor(0, 0, 0, 0);
    f->glClear(GL_COLOR_BUFFER_BIT);
    brush.bind();
    // The whole picture with unit-1 coordinates equal to the position.
    f->glBegin(GL_QUADS);
    const QPointF corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const QPointF &corner : corners) {
        // Coordinates go to unit 1 only, where the texture is bound; for the rectangle row the
        // brush's matrix turns these 0 to 1 values into texel positions.
        f->glMultiTexCoord2f(GL_TEXTURE1, float(corner.x()), float(corner.y()));
        f->glVertex2f(float(corner.x()), float(corner.y()));
    }
    f->glEnd();
    brush.release();
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));

    const QImage pixels = mGL.readPixels();
    // Only the scrolled row has a non-zero speed; half a cycle moves every column over by one
    // texel.
    const int shift = speed != 0.0 ? 1 : 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each texel covers a 2 by 2 pixel block; with shift 1, pixel x = 0 reads column 1
            // (green) instead of column 0 (red).
            const QRgb texel = picture.pixel((x / 2 + shift) % 2, y / 2);
            // With no shift, pixel (0, 0) reads red and expects (255, 0, 0, 255).
            const QRgb expected = modulate(colour, texel).rgba();
            QVERIFY2(fuzzyColour(pixels.pixel(x, y), expected), qPrintable(pixelReport(pixels, x, y, expected)));
        }
    }
}

void TestBrushBinding::drawsBrushImageBlendedIntoColour()
{
    // Texture environment GL_BLEND with the default environment colour
    // (0, 0, 0, 0): colour C (1 - texel), alpha A * texel alpha.
    QImage picture(2, 1, QImage::Format_ARGB32);
    // A black texel gives colour C × (1 - 0) = C, and a white one gives C × 0 = black; both keep
    // full alpha.
    picture.setPixel(0, 0, qRgba(0, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(255, 255, 255, 255));
    const QColor colour(200, 100, 50, 255);
    Brush brush;
    brush.setColor1(colour);
    brush.setBlendingEnabled(false);
    brush.setTexture0(QSharedPointer<TestTexture>::create(picture));

    // Opaque blue matches neither expected colour, so an undrawn pixel fails.
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    brush.bind();
    f->glBegin(GL_QUADS);
    const QPointF corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const QPointF &corner : corners) {
        f->glMultiTexCoord2f(GL_TEXTURE0, float(corner.x()), float(corner.y()));
        f->glVertex2f(float(corner.x()), float(corner.y()));
    }
    f->glEnd();
    brush.release();

    const QImage pixels = mGL.readPixels();
    for (int x = 0; x < 4; ++x) {
        // The 2-texel picture spans 4 pixels across: columns 0 and 1 come from the black texel, 2
        // and 3 from the white one.
        const QRgb expected = x < 2 ? colour.rgba() : qRgba(0, 0, 0, 255);
        // One row is enough because the 1-row picture is stretched over the whole height; the
        // message names the failing column.
        QVERIFY2(fuzzyColour(pixels.pixel(x, 2), expected), qPrintable(QString::number(x)));
    }
}

QUENWICK_TEST_MAIN(TestBrushBinding)
#include "tst_brushbinding.moc"
