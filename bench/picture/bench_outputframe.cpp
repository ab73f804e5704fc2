// One frame of the output, as the program shows a new picture of eight
// videos: the program's output window (1920x1080 on the display) with one
// layer of eight quads, each textured with a 1080p picture of its own that
// is uploaded anew every frame, as a video's texture takes its picture, so
// that the layer redraws its quads, the picture is composed, drawn on the
// window and shown. Against the least any program does for it: the same
// eight uploads, then the eight quads drawn straight on a window of the same
// size with the same textures, and shown. Both as the CPU time of the whole
// process (llvmpipe draws on the processor, on threads of its own), printed
// side by side with the ratio of the costs. Both sides draw a few frames
// before the timed ones, so that programs, framebuffers and textures are
// made outside them, and time frames for two seconds at least. With thumbnail:1 the layer
// panel's 60 x 60 thumbnail of the layer is taken at every frame too.

#include "app/app.h"
#include "benchhome.h"
#include "benchpicture.h"
#include "globaltime.h"
#include "media/testtexture.h"
#include "outputlayer.h"
#include "picture/render/graphicsviewport.h"
#include "ratioreporter.h"
#include "shapes/layertreetestapp.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int Width = 1920;
const int Height = 1080;
const int Quads = 8;
const int WarmupFrames = 5;

// Counts the thumbnails delivered.
class ThumbnailCounter : public QObject
{
    Q_OBJECT

public:
    int mCount = 0;

public slots:
    void layerThumbnail(QUuid, QImage) { ++mCount; }
};

void programFrame(benchmark::State &state)
{
    OutputLayer show(Width, Height);
    if (!show.ready()) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    QOpenGLFunctions_2_1 *gl = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_2_1>();
    std::vector<QImage> pictures;
    std::vector<QSharedPointer<TestTexture>> textures;
    for (int i = 0; i < Quads; ++i) {
        pictures.push_back(benchPicture(i, Width, Height));
        textures.push_back(QSharedPointer<TestTexture>::create(pictures.back()));
        textures.back()->setAnimated(true);
        show.addQuad(textures.back(), OutputLayer::gridCell(i));
    }
    // With thumbnail:1 the layer panel's thumbnail is asked for at every frame.
    const bool thumbnails = state.range(0) != 0;
    ThumbnailCounter counter;
    qint64 time = 0;
    auto frame = [&] {
        // Every texture takes a new picture.
        time += 20;
        setGlobalTime(time);
        for (size_t i = 0; i < textures.size(); ++i) {
            textures[i]->bind();
            uploadBenchPicture(gl, pictures[i]);
            textures[i]->release();
            textures[i]->setLastUpdate(App::wallClock() + time);
        }
        if (thumbnails)
            show.layer().requestImage(QSize(60, 60), &counter, "layerThumbnail");
        show.output().renderNow();
        App::instance()->endRedraw();
    };
    for (int i = 0; i < WarmupFrames; ++i)
        frame();
    counter.mCount = 0;
    for (auto _ : state)
        frame();
    if (thumbnails && counter.mCount != int(state.iterations()))
        state.SkipWithError("a thumbnail was not delivered");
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
    std::vector<QImage> pictures;
    std::vector<GLuint> textures(Quads);
    gl->glGenTextures(Quads, textures.data());
    for (int i = 0; i < Quads; ++i) {
        pictures.push_back(benchPicture(i, Width, Height));
        gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl->glViewport(0, 0, Width, Height);
    GraphicsViewport::loadProjection(gl);
    gl->glEnable(GL_TEXTURE_2D);
    auto frame = [&] {
        for (int i = 0; i < Quads; ++i) {
            gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
            uploadBenchPicture(gl, pictures[size_t(i)]);
        }
        for (int i = 0; i < Quads; ++i) {
            const QRectF rect = OutputLayer::gridCell(i);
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
    };
    for (int i = 0; i < WarmupFrames; ++i)
        frame();
    for (auto _ : state)
        frame();
    gl->glDisable(GL_TEXTURE_2D);
    gl->glDeleteTextures(Quads, textures.data());
    context.doneCurrent();
}

BENCHMARK(programFrame)
    ->ArgName("thumbnail")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(bareFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    LayerTreeTestApp application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        RatioReporter::Figure::CpuMilliseconds, "one frame of eight 1080p quads", "CPU ms",
        {{"programFrame/thumbnail:0/min_time:2.000/process_time", "bareFrame/min_time:2.000/process_time"},
         {"programFrame/thumbnail:1/min_time:2.000/process_time", "bareFrame/min_time:2.000/process_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

#include "bench_outputframe.moc"
