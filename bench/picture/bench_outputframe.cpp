// One frame of the output, as the program shows a new picture of eight
// videos: the program's output window (1920x1080 on the display) with one
// layer of eight quads, each textured with a 1080p picture of its own that
// changes every frame, so that the layer redraws its quads, the picture is
// composed, drawn on the window and shown. Against the least any program
// does for it: the eight quads drawn straight on a window of the same size
// with the same textures, and shown. Both as the CPU time of the whole
// process (llvmpipe draws on the processor, on threads of its own), printed
// side by side with the ratio of the costs.

#include "app/app.h"
#include "globaltime.h"
#include "layertreetestapp.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/toolquad.h"
#include "ratioreporter.h"
#include "testtexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int Width = 1920;
const int Height = 1080;
const int Quads = 8;

// Picture i: a ramp of its own colours.
QImage picture(int i)
{
    QImage image(Width, Height, QImage::Format_RGBA8888);
    for (int y = 0; y < Height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < Width; ++x) {
            row[4 * x] = uchar((x + 31 * i) & 0xff);
            row[4 * x + 1] = uchar((y + 57 * i) & 0xff);
            row[4 * x + 2] = uchar((x + y) * i & 0xff);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// Quad i's corners on a 4 by 2 grid over the picture.
QRectF cell(int i)
{
    return QRectF(0.25 * (i % 4), 0.5 * (i / 4), 0.25, 0.5);
}

// A quad over the cell, dragged out as the editor's quad tool drags it.
QSharedPointer<Tool> texturedQuad(GraphicsViewport *viewport, const QSharedPointer<Texture> &texture, int i)
{
    Brush brush;
    brush.setTexture0(texture);
    auto quad = QSharedPointer<ToolQuad>::create(brush);
    // A drag from the very corner (0, 0) would not be told from none: start
    // a hair's breadth inside, within the first pixel.
    const InputPoint press(viewport, cell(i).topLeft() + QPointF(1e-6, 1e-6), true, false, 0);
    const InputPoint drag(viewport, cell(i).bottomRight(), true, false, 0);
    const InputPoint release(viewport, cell(i).bottomRight(), false, false, 0);
    quad->inputEvent(press, InputPoint());
    quad->inputEvent(drag, press);
    quad->inputEvent(release, drag);
    quad->finishEditing();
    return quad;
}

void programFrame(benchmark::State &state)
{
    GraphicsOutput output;
    output.setGeometry(0, 0, Width, Height);
    output.show();
    if (!QTest::qWaitForWindowExposed(&output)) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    output.renderNow();
    GraphicsViewport *viewport = output.firstViewport();
    auto &app = static_cast<LayerTreeTestApp &>(*App::instance());
    auto layer = QSharedPointer<Layer>::create();
    app.mLayers.append(layer);
    layer->setParentLayer(qSharedPointerDynamicCast<Layer>(viewport->rootLayer()));
    layer->setLayerIndex(0);
    std::vector<QSharedPointer<TestTexture>> textures;
    for (int i = 0; i < Quads; ++i) {
        textures.push_back(QSharedPointer<TestTexture>::create(picture(i)));
        textures.back()->setAnimated(true);
        layer->addTool(texturedQuad(viewport, textures.back(), i));
    }
    qint64 time = 0;
    for (auto _ : state) {
        // Every texture shows a new picture.
        time += 20;
        setGlobalTime(time);
        for (const QSharedPointer<TestTexture> &texture : textures)
            texture->setLastUpdate(App::wallClock() + time);
        output.renderNow();
        app.endRedraw();
    }
    app.mLayers.clear();
}

void bareFrame(benchmark::State &state)
{
    QWindow window;
    window.setSurfaceType(QWindow::OpenGLSurface);
    window.setGeometry(0, 0, Width, Height);
    window.show();
    QOpenGLContext context;
    if (!QTest::qWaitForWindowExposed(&window) || !context.create() || !context.makeCurrent(&window)) {
        state.SkipWithError("no window to draw on");
        return;
    }
    QOpenGLFunctions_2_1 *gl = context.versionFunctions<QOpenGLFunctions_2_1>();
    if (!gl || !gl->initializeOpenGLFunctions()) {
        state.SkipWithError("no OpenGL 2.1");
        return;
    }
    std::vector<GLuint> textures(Quads);
    gl->glGenTextures(Quads, textures.data());
    for (int i = 0; i < Quads; ++i) {
        const QImage image = picture(i);
        gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    gl->glViewport(0, 0, Width, Height);
    GraphicsViewport::loadProjection(gl);
    gl->glEnable(GL_TEXTURE_2D);
    for (auto _ : state) {
        for (int i = 0; i < Quads; ++i) {
            const QRectF rect = cell(i);
            gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
            gl->glBegin(GL_QUADS);
            gl->glTexCoord2f(0, 0);
            gl->glVertex2d(rect.left(), rect.top());
            gl->glTexCoord2f(1, 0);
            gl->glVertex2d(rect.right(), rect.top());
            gl->glTexCoord2f(1, 1);
            gl->glVertex2d(rect.right(), rect.bottom());
            gl->glTexCoord2f(0, 1);
            gl->glVertex2d(rect.left(), rect.bottom());
            gl->glEnd();
        }
        context.swapBuffers(&window);
    }
    gl->glDisable(GL_TEXTURE_2D);
    gl->glDeleteTextures(Quads, textures.data());
    context.doneCurrent();
}

BENCHMARK(programFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(bareFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    LayerTreeTestApp application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::CpuMilliseconds, "one frame of eight 1080p quads", "CPU ms",
                           {{"programFrame/min_time:2.000/process_time", "bareFrame/min_time:2.000/process_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
