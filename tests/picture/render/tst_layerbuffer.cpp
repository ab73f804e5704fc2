/*
 * Checks LayerBuffer against a small offscreen picture by running each of its three paths, drawing
 * rectangles between begin and end, and reading the result back. Each test first picks a path
 * through the App's framebuffer and sample settings with setMode. It then draws untextured quads
 * with the fixed-function pipeline. show draws the buffer's texture over the fixture framebuffer
 * and reads the pixels, and compareWith checks them against the scene. init resets the App's
 * sample limit, background and mode and starts drawing on the fixture before every test, so no
 * test inherits another's settings.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "picture/render/graphicsviewport.h"
#include "picture/render/layerbuffer.h"
#include "testenvironment.h"

#include <QRectF>

// Layer images drawn through the framebuffer, multisampled and fallback paths,
// read back and compared with the rectangles drawn into them.
class TestLayerBuffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void potSquare_data();
    void potSquare();
    void drawsUpright_data();
    void drawsUpright();
    void keepsImageUntilInvalidated_data();
    void keepsImageUntilInvalidated();
    void viewportAndFramebufferRestored_data();
    void viewportAndFramebufferRestored();
    void multisampledMatchesPlain();
    void multisampledSmoothsEdges();
    void effectiveSamples_data();
    void effectiveSamples();
    void sampleChangeRebuilds();
    void modeChangeRebuilds();
    void fallbackTextureIsPowerOfTwo();
    void emptyViewportDoesNothing();
    void copyReplacesImage();
    void copyIsPixelForPixel_data();
    void copyIsPixelForPixel();
    void drawPairUsesBothUnits();
    void toImageIsUpright();

private:
    // Which LayerBuffer path a test runs; setMode maps it onto the App's framebuffer and sample
    // settings.
    enum Mode
    {
        Plain,
        Multisampled,
        Fallback
    };
    void setMode(Mode mode);
    void fill(const QRectF &rect, const QColor &colour);
    void fillTriangle(const QColor &colour);
    QImage show(LayerBuffer &buffer);
    void compareWith(const QImage &image, const QList<QPair<QRectF, QRgb>> &rects);

    // The offscreen context and framebuffer of pictureSize, set up once in initTestCase; show and
    // drawPairUsesBothUnits read their results from it, and the fallback path renders into it.
    GLFixture mGl;
    // Covers the whole pictureSize, so every begin(&mViewport) gives a 16x8 image.
    GraphicsViewport mViewport;
    // The driver's GL_MAX_SAMPLES, read once; init gives it back to the App because
    // effectiveSamples lowers the App's limit.
    int mMaximumSamples = 0;
};

namespace {

// Wider than tall and small enough to check every pixel, so a flipped or transposed image cannot
// pass.
const QSize pictureSize(16, 8);
// Transparent black, the colour the tests expect wherever nothing was drawn into a buffer.
const QRgb background = qRgba(0, 0, 0, 0);

App *app()
{
    return App::instance();
}

} // namespace

void TestLayerBuffer::initTestCase()
{
    // Everything below needs a context, so the whole case stops here if the fixture cannot make
    // one.
    QVERIFY(mGl.initialise(pictureSize));
    GLint samples = 0;
    mGl.functions()->glGetIntegerv(GL_MAX_SAMPLES, &samples);
    mMaximumSamples = samples;
    // Multisampled rows ask for 4 samples; with a lower limit the App caps the count, as
    // effectiveSamples shows, and those rows would check the wrong number.
    QVERIFY2(mMaximumSamples >= 4, "multisampled framebuffers are needed");
    mViewport.setRect(0, 0, pictureSize.width(), pictureSize.height());
}

void TestLayerBuffer::init()
{
    app()->setMaximumSamples(mMaximumSamples);
    app()->setBackgroundColour(QColor(0, 0, 0));
    setMode(Plain);
    mGl.beginDrawing();
    // With blending off, fill replaces pixels, alpha included, instead of mixing with what is
    // there; half-transparent colours in copyIsPixelForPixel are written as given.
    mGl.functions()->glDisable(GL_BLEND);
}

void TestLayerBuffer::setMode(Mode mode)
{
    // Only Fallback turns framebuffers off, and only Multisampled asks for samples, four of them.
    app()->setUsingFrameBuffers(mode != Fallback);
    app()->setSamples(mode == Multisampled ? 4 : 0);
}

void TestLayerBuffer::fill(const QRectF &rect, const QColor &colour)
{
    QOpenGLFunctions_2_1 *f = mGl.functions();
    f->glColor4f(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    // Corners go top-left, top-right, bottom-right, bottom-left, in the same 0..1 coordinates
    // compareWith uses for pixel centres.
    f->glBegin(GL_QUADS);
    f->glVertex2f(rect.left(), rect.top());
    f->glVertex2f(rect.right(), rect.top());
    f->glVertex2f(rect.right(), rect.bottom());
    f->glVertex2f(rect.left(), rect.bottom());
    f->glEnd();
}

// A triangle over the lower left half of the picture, its long edge diagonal.
void TestLayerBuffer::fillTriangle(const QColor &colour)
{
    QOpenGLFunctions_2_1 *f = mGl.functions();
    f->glColor4f(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    f->glBegin(GL_TRIANGLES);
    // The edge from (0,0) to (1,1) is the diagonal; the triangle holds the points with y >= x,
    // which is what multisampledSmoothsEdges measures its distance from.
    f->glVertex2f(0, 0);
    f->glVertex2f(1, 1);
    f->glVertex2f(0, 1);
    f->glEnd();
}

// Draws the buffer's image over the whole test framebuffer and reads it back.
QImage TestLayerBuffer::show(LayerBuffer &buffer)
{
    QOpenGLFunctions_2_1 *f = mGl.functions();
    mGl.beginDrawing();
    // A grey clear is not the transparent background, so any pixel the buffer's draw fails to
    // cover shows up in compareWith.
    f->glClearColor(0.5f, 0.5f, 0.5f, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    // Blending off and GL_REPLACE write the texture's own colour and alpha, so transparent pixels
    // read back as transparent, not mixed with the grey.
    f->glDisable(GL_BLEND);
    f->glColor4f(1, 1, 1, 1);
    f->glActiveTexture(GL_TEXTURE0);
    f->glEnable(GL_TEXTURE_2D);
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // draw is called with the buffer's texture already bound on unit 0.
    f->glBindTexture(GL_TEXTURE_2D, buffer.texture());
    buffer.draw();
    // Unbinding and disabling texturing afterwards keeps later fill calls untextured.
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
    return mGl.readPixels();
}

// Every pixel takes the colour of the last rectangle holding its centre, else the background.
void TestLayerBuffer::compareWith(const QImage &image, const QList<QPair<QRectF, QRgb>> &rects)
{
    QCOMPARE(image.size(), pictureSize);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The pixel centre in unit coordinates: for 16x8, pixel (3, 2) is at (3.5/16, 2.5/8) =
            // (0.21875, 0.3125), which lies outside a rectangle ending at y 0.25.
            const QPointF centre((x + 0.5) / image.width(), (y + 0.5) / image.height());
            QRgb expected = background;
            for (const auto &rect : rects) {
                // Later rectangles win, as later fills overwrite earlier ones with blending off;
                // the scenes' edges fall on pixel boundaries, so no centre sits on an edge.
                if (rect.first.contains(centre))
                    expected = rect.second;
            }
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected),
                     qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(image.pixel(x, y), 8, 16)
                                    .arg(expected, 8, 16)));
        }
    }
}

void TestLayerBuffer::potSquare_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("square");
    // The smallest power-of-two square holding the larger side: 1920 rounds up to 2048 for both
    // sides, and 64 is kept because it is already a power of two.
    QTest::newRow("full hd") << QSize(1920, 1080) << QSize(2048, 2048);
    // 1 is 2 to the power 0, so a single pixel needs no growth.
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1);
    // 100 rounds up to 128, and the smaller side plays no part.
    QTest::newRow("tall") << QSize(3, 100) << QSize(128, 128);
    QTest::newRow("exact") << QSize(64, 32) << QSize(64, 64);
}

void TestLayerBuffer::potSquare()
{
    QFETCH(QSize, size);
    QFETCH(QSize, square);
    QCOMPARE(LayerBuffer::potSquare(size), square);
}

void TestLayerBuffer::drawsUpright_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("plain") << int(Plain);
    QTest::newRow("multisampled") << int(Multisampled);
    QTest::newRow("fallback") << int(Fallback);
}

void TestLayerBuffer::drawsUpright()
{
    QFETCH(int, mode);
    setMode(Mode(mode));
    LayerBuffer buffer;
    buffer.begin(&mViewport);
    // Red in the top-left, green in the bottom-right: an image flipped either way puts them in
    // other places.
    fill(QRectF(0, 0, 0.5, 0.25), Qt::red);
    fill(QRectF(0.5, 0.5, 0.5, 0.5), Qt::green);
    buffer.end(&mViewport);
    // Each row confirms its own path and sample count, so it cannot pass on another one.
    QCOMPARE(buffer.usesFrameBuffer(), mode != Fallback);
    QCOMPARE(buffer.samples(), mode == Multisampled ? 4 : 0);
    compareWith(show(buffer),
                {{QRectF(0, 0, 0.5, 0.25), qRgb(255, 0, 0)}, {QRectF(0.5, 0.5, 0.5, 0.5), qRgb(0, 255, 0)}});
}

void TestLayerBuffer::keepsImageUntilInvalidated_data()
{
    drawsUpright_data();
}

void TestLayerBuffer::keepsImageUntilInvalidated()
{
    QFETCH(int, mode);
    setMode(Mode(mode));
    LayerBuffer buffer;
    const QRectF left(0, 0, 0.5, 1);
    const QRectF right(0.5, 0, 0.5, 1);
    buffer.begin(&mViewport);
    fill(left, Qt::red);
    buffer.end(&mViewport);
    // Showing the image overwrites the test framebuffer, which the fallback path draws into.
    show(buffer);
    // A second begin without invalidate keeps the red half, so blue is drawn beside it.
    buffer.begin(&mViewport);
    fill(right, Qt::blue);
    buffer.end(&mViewport);
    compareWith(show(buffer), {{left, qRgb(255, 0, 0)}, {right, qRgb(0, 0, 255)}});

    // After invalidate, an empty begin and end must give a picture of background only.
    buffer.invalidate();
    buffer.begin(&mViewport);
    buffer.end(&mViewport);
    compareWith(show(buffer), {});
}

void TestLayerBuffer::viewportAndFramebufferRestored_data()
{
    drawsUpright_data();
}

void TestLayerBuffer::viewportAndFramebufferRestored()
{
    QFETCH(int, mode);
    setMode(Mode(mode));
    QOpenGLFunctions_2_1 *f = mGl.functions();
    // An odd viewport, so restoring it can be told apart from resetting it to the picture size.
    f->glViewport(0, 0, 3, 3);
    LayerBuffer buffer;
    GLint viewport[4];
    buffer.begin(&mViewport);
    // Inside begin the viewport covers the whole picture, whatever it was before.
    f->glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(QRect(viewport[0], viewport[1], viewport[2], viewport[3]), QRect(QPoint(0, 0), pictureSize));
    fill(QRectF(0, 0, 1, 1), Qt::red);
    buffer.end(&mViewport);

    // After end, the 3x3 viewport and the fixture's framebuffer are back, so drawing goes where it
    // did before begin.
    f->glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(QRect(viewport[0], viewport[1], viewport[2], viewport[3]), QRect(0, 0, 3, 3));
    GLint bound = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    QCOMPARE(GLuint(bound), mGl.framebuffer()->handle());
    compareWith(show(buffer), {{QRectF(0, 0, 1, 1), qRgb(255, 0, 0)}});
}

void TestLayerBuffer::multisampledMatchesPlain()
{
    LayerBuffer plain;
    LayerBuffer multisampled;
    // Every edge here falls on a pixel boundary (0.25 = 4/16, 0.625 = 10/16, 0.5 = 4/8), so no
    // pixel is partly covered and multisampling has nothing to smooth.
    const QList<QPair<QRectF, QColor>> scene = {
        {QRectF(0, 0, 0.25, 1), QColor(200, 40, 10)},
        {QRectF(0.25, 0.5, 0.5, 0.5), QColor(30, 90, 250)},
        {QRectF(0.625, 0, 0.375, 0.25), QColor(255, 255, 255)},
    };
    for (LayerBuffer *buffer : {&plain, &multisampled}) {
        // The mode is set before each begin, since that is when the buffer takes its path from the
        // App.
        setMode(buffer == &plain ? Plain : Multisampled);
        buffer->begin(&mViewport);
        for (const auto &rect : scene)
            fill(rect.first, rect.second);
        buffer->end(&mViewport);
    }
    // Confirms the second buffer really was multisampled, so this is not plain compared with
    // plain.
    QCOMPARE(multisampled.samples(), 4);
    const QImage plainImage = show(plain);
    const QImage multisampledImage = show(multisampled);
    for (int y = 0; y < pictureSize.height(); ++y) {
        for (int x = 0; x < pictureSize.width(); ++x)
            QVERIFY(fuzzyColour(multisampledImage.pixel(x, y), plainImage.pixel(x, y)));
    }
}

void TestLayerBuffer::multisampledSmoothsEdges()
{
    LayerBuffer plain;
    LayerBuffer multisampled;
    for (LayerBuffer *buffer : {&plain, &multisampled}) {
        setMode(buffer == &plain ? Plain : Multisampled);
        buffer->begin(&mViewport);
        fill(QRectF(0, 0, 1, 1), Qt::black);
        fillTriangle(Qt::white);
        buffer->end(&mViewport);
    }
    const QImage plainImage = show(plain);
    const QImage multisampledImage = show(multisampled);
    int partial = 0;
    for (int y = 0; y < pictureSize.height(); ++y) {
        for (int x = 0; x < pictureSize.width(); ++x) {
            // Without samples each pixel is covered or not, so red is 0 or 255 only.
            QVERIFY(qRed(plainImage.pixel(x, y)) == 0 || qRed(plainImage.pixel(x, y)) == 255);
            const int red = qRed(multisampledImage.pixel(x, y));
            if (red > 0 && red < 255)
                ++partial;
            // Away from the diagonal both agree.
            const double side = (y + 0.5) / pictureSize.height() - (x + 0.5) / pictureSize.width();
            // A pixel the edge crosses has |side| of at most 0.5/8 + 0.5/16 = 0.09375, so beyond
            // 0.2 every pixel is fully in or out.
            if (std::abs(side) > 0.2)
                QVERIFY(fuzzyColour(multisampledImage.pixel(x, y), plainImage.pixel(x, y)));
        }
    }
    // At least one pixel between black and white shows that the samples were used.
    QVERIFY(partial > 0);
}

void TestLayerBuffer::effectiveSamples_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("samples");
    // Each row expects the smaller of maximum and option, so a maximum of 0 or an option of 0
    // gives 0.
    QTest::newRow("within the driver's limit") << 4 << 4 << 4;
    QTest::newRow("above the driver's limit") << 2 << 4 << 2;
    QTest::newRow("before OpenGL is initialised") << 0 << 4 << 0;
    QTest::newRow("off") << 4 << 0 << 0;
}

void TestLayerBuffer::effectiveSamples()
{
    QFETCH(int, maximum);
    QFETCH(int, option);
    QFETCH(int, samples);
    // init puts the driver's real maximum back for the next test.
    app()->setMaximumSamples(maximum);
    app()->setSamples(option);
    LayerBuffer buffer;
    // An empty begin and end is enough for the buffer to take its sample count.
    buffer.begin(&mViewport);
    buffer.end(&mViewport);
    QCOMPARE(buffer.samples(), samples);
}

void TestLayerBuffer::sampleChangeRebuilds()
{
    LayerBuffer buffer;
    // The count rises and falls back, so growing and shrinking both rebuild, with 2 and 0 each met
    // twice.
    const QList<int> counts = {0, 2, 4, 2, 0};
    for (int i = 0; i < counts.size(); ++i) {
        app()->setSamples(counts.at(i));
        // Each count draws its own stripe: the image made with the old count is gone.
        const QRectF stripe(i / 8.0, 0, 1 / 8.0, 1);
        buffer.begin(&mViewport);
        QCOMPARE(buffer.samples(), counts.at(i));
        fill(stripe, Qt::red);
        buffer.end(&mViewport);
        compareWith(show(buffer), {{stripe, qRgb(255, 0, 0)}});
    }
}

void TestLayerBuffer::modeChangeRebuilds()
{
    LayerBuffer buffer;
    // Every switch into and out of Fallback is covered, from both framebuffer paths.
    for (Mode mode : {Plain, Fallback, Multisampled, Fallback, Plain}) {
        setMode(mode);
        buffer.begin(&mViewport);
        fill(QRectF(0, 0, 0.5, 1), Qt::red);
        buffer.end(&mViewport);
        QCOMPARE(buffer.usesFrameBuffer(), mode != Fallback);
        compareWith(show(buffer), {{QRectF(0, 0, 0.5, 1), qRgb(255, 0, 0)}});
        // Leave something in the test framebuffer that a stale fallback image would keep.
        fill(QRectF(0.5, 0, 0.5, 1), Qt::green);
    }
}

void TestLayerBuffer::fallbackTextureIsPowerOfTwo()
{
    setMode(Fallback);
    LayerBuffer buffer;
    buffer.begin(&mViewport);
    buffer.end(&mViewport);
    // The 16x8 picture sits in a 16x16 potSquare texture, so it fills 16/16 = 1.0 of the width and
    // 8/16 = 0.5 of the height.
    QCOMPARE(buffer.texCoordScale(), QSizeF(1.0, 0.5));
    // On the fallback path toImage gives a null image, although a texture exists.
    QVERIFY(buffer.toImage().isNull());
    QVERIFY(buffer.texture() != 0);
}

void TestLayerBuffer::emptyViewportDoesNothing()
{
    GraphicsViewport empty;
    LayerBuffer buffer;
    // With a viewport of no size, and then with none at all, begin and end make no texture and
    // leave the size invalid.
    buffer.begin(&empty);
    buffer.end(&empty);
    QCOMPARE(buffer.texture(), GLuint(0));
    QVERIFY(!buffer.size().isValid());
    buffer.begin(nullptr);
    buffer.end(nullptr);
    QCOMPARE(buffer.texture(), GLuint(0));
}

void TestLayerBuffer::copyReplacesImage()
{
    LayerBuffer source;
    LayerBuffer target;
    source.begin(&mViewport);
    fill(QRectF(0, 0, 0.5, 1), Qt::red);
    source.end(&mViewport);
    target.begin(&mViewport);
    fill(QRectF(0, 0, 1, 1), Qt::green);
    target.end(&mViewport);

    // With true the copy is followed by more drawing and an end; the target's green is gone, so
    // the copy replaces the image rather than drawing over it.
    target.copyFrom(&mViewport, &source, true);
    fill(QRectF(0.75, 0, 0.25, 1), Qt::blue);
    target.end(&mViewport);
    compareWith(show(target), {{QRectF(0, 0, 0.5, 1), qRgb(255, 0, 0)}, {QRectF(0.75, 0, 0.25, 1), qRgb(0, 0, 255)}});
}

void TestLayerBuffer::copyIsPixelForPixel_data()
{
    drawsUpright_data();
}

// A copied image, with its smoothed edges and see-through colours, is the
// source image in every pixel.
void TestLayerBuffer::copyIsPixelForPixel()
{
    QFETCH(int, mode);
    setMode(Mode(mode));
    LayerBuffer source;
    LayerBuffer target;
    source.begin(&mViewport);
    // These edges do not fall on pixel boundaries, so the multisampled row has partly covered
    // pixels to copy.
    fill(QRectF(0.1, 0.2, 0.5, 0.3), QColor(250, 120, 30));
    // Half-transparent, written as is with blending off, so the copy must carry alpha unchanged.
    fill(QRectF(0.3, 0.4, 0.6, 0.5), QColor(20, 200, 90, 128));
    fillTriangle(QColor(90, 60, 230, 200));
    source.end(&mViewport);
    target.begin(&mViewport);
    fill(QRectF(0, 0, 1, 1), Qt::green);
    target.end(&mViewport);

    // With false no end follows before the target is shown.
    target.copyFrom(&mViewport, &source, false);
    const QImage copied = show(target);
    const QImage original = show(source);
    QCOMPARE(copied.size(), pictureSize);
    // Exact QImage equality, so any change in any pixel fails.
    QVERIFY(copied == original);
}

void TestLayerBuffer::drawPairUsesBothUnits()
{
    LayerBuffer first;
    LayerBuffer second;
    first.begin(&mViewport);
    // The first texture is white on the left half and black on the right.
    fill(QRectF(0, 0, 0.5, 1), Qt::white);
    fill(QRectF(0.5, 0, 0.5, 1), Qt::black);
    first.end(&mViewport);
    second.begin(&mViewport);
    // The second is red on the top half and yellow on the bottom.
    fill(QRectF(0, 0, 1, 0.5), Qt::red);
    fill(QRectF(0, 0.5, 1, 0.5), Qt::yellow);
    second.end(&mViewport);

    QOpenGLFunctions_2_1 *f = mGl.functions();
    mGl.beginDrawing();
    f->glColor4f(1, 1, 1, 1);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        f->glActiveTexture(unit);
        f->glEnable(GL_TEXTURE_2D);
        // Each unit multiplies the colour so far by its texture: white times red gives red, and
        // black times anything gives black, which makes the three regions expected below.
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        f->glBindTexture(GL_TEXTURE_2D, unit == GL_TEXTURE0 ? first.texture() : second.texture());
    }
    const int triangles = app()->frameTriangles();
    first.drawPair(&second);
    // drawPair draws both textures in one quad, counted as two triangles in the App's frame count.
    QCOMPARE(app()->frameTriangles(), triangles + 2);
    // Units are undone in reverse order, leaving unit 0 active as show expects.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        f->glActiveTexture(unit);
        f->glBindTexture(GL_TEXTURE_2D, 0);
        f->glDisable(GL_TEXTURE_2D);
    }
    compareWith(mGl.readPixels(),
                {{QRectF(0, 0, 0.5, 0.5), qRgb(255, 0, 0)},
                 {QRectF(0, 0.5, 0.5, 0.5), qRgb(255, 255, 0)},
                 {QRectF(0.5, 0, 0.5, 1), qRgb(0, 0, 0)}});
}

void TestLayerBuffer::toImageIsUpright()
{
    LayerBuffer buffer;
    buffer.begin(&mViewport);
    fill(QRectF(0, 0, 0.25, 0.25), Qt::red);
    buffer.end(&mViewport);
    // Row 0 of toImage is the top, where the 0.25 by 0.25 red square covers pixels 0..3 by 0..1;
    // (15, 7) is the bottom-right corner, left empty.
    const QImage image = buffer.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), pictureSize);
    QVERIFY(fuzzyColour(image.pixel(0, 0), qRgb(255, 0, 0)));
    QVERIFY(fuzzyColour(image.pixel(15, 7), background));
}

QUENWICK_TEST_MAIN(TestLayerBuffer)
#include "tst_layerbuffer.moc"
