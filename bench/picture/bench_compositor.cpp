// Composing full-screen 1080p layers as the program does, against the same
// number of bare textured full-screen passes into the same two framebuffers
// (and, for reference, bare passes that each read an image of their own).
// The layers are the program's own, each a full-picture polygon: once with
// the default masks the program gives new layers, once with masks drawn over
// the whole picture (read from their images), and, for comparison, through
// one program that takes the mode as a uniform (the shader resources on their
// own). At the end each is printed beside the bare passes with the ratio of
// their costs: the compositor should cost little more than the bare passes.

#include "app/app.h"
#include "benchglcontext.h"
#include "benchhome.h"
#include "picture/layers/layer.h"
#include "picture/render/blendshader.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "ratioreporter.h"
#include "shapes/layertreetestapp.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace {

const int Width = 1920;
const int Height = 1080;

QOpenGLFunctions_2_1 *gl = nullptr;

GLuint makeTexture(quint8 red, quint8 green, quint8 blue, quint8 alpha)
{
    QVector<quint8> pixels(Width * Height * 4);
    for (int i = 0; i < pixels.size(); i += 4) {
        pixels[i] = red;
        pixels[i + 1] = green;
        pixels[i + 2] = blue;
        pixels[i + 3] = alpha;
    }
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // As the layer images' framebuffer textures have them.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.constData());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void drawUnitSquare()
{
    gl->glBegin(GL_QUADS);
    gl->glTexCoord2f(0, 1);
    gl->glVertex2f(0, 0);
    gl->glTexCoord2f(1, 1);
    gl->glVertex2f(1, 0);
    gl->glTexCoord2f(1, 0);
    gl->glVertex2f(1, 1);
    gl->glTexCoord2f(0, 0);
    gl->glVertex2f(0, 1);
    gl->glEnd();
}

// Two composite framebuffers, a layer image and a mask, as the viewport has them.
struct Scene
{
    Scene()
        : source(new QOpenGLFramebufferObject(Width, Height))
        , target(new QOpenGLFramebufferObject(Width, Height))
        , layer(makeTexture(200, 60, 30, 180))
        , mask(makeTexture(255, 255, 255, 255))
    {
        prepareDrawing();
    }

    static void prepareDrawing()
    {
        GraphicsViewport::loadProjection(gl);
        gl->glViewport(0, 0, Width, Height);
        gl->glDisable(GL_BLEND);
    }

    ~Scene()
    {
        const GLuint textures[2] = {layer, mask};
        gl->glDeleteTextures(2, textures);
    }

    std::unique_ptr<QOpenGLFramebufferObject> source;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    GLuint layer;
    GLuint mask;
};

const int LayerCounts[] = {1, 4, 8, 16};

QSharedPointer<Tool> wholePicture(const QColor &colour)
{
    const QSharedPointer<ToolPolygon> polygon =
        LayerBase::createTool(QStringLiteral("ToolPolygon")).objectCast<ToolPolygon>();
    polygon->brush().setColor1(colour);
    for (const QPointF &corner : {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)})
        polygon->addPoint(corner);
    polygon->rebuild();
    polygon->finishEditing();
    return polygon.staticCast<Tool>();
}

// Layers of the program, each one full-picture polygon in its own mode, with
// their images and masks drawn as the viewport's update pass draws them.
struct Picture
{
    Picture(int count, bool drawnMasks)
    {
        viewport.setRect(0, 0, Width, Height);
        const QSharedPointer<Layer> root = qSharedPointerDynamicCast<Layer>(viewport.rootLayer());
        for (int i = 0; i < count; ++i) {
            auto layer = QSharedPointer<Layer>::create();
            static_cast<LayerTreeTestApp *>(App::instance())->mLayers.append(layer);
            layer->setParentLayer(root);
            layer->setLayerIndex(i);
            layer->addTool(wholePicture(QColor(200, 60, 30, 180)));
            layer->setLayerMode(LayerMode(i % BlendShader::ModeCount));
            layer->setOpacity(0.8);
            // The first update gives the layer its default mask.
            layer->update(&viewport, 0);
            if (drawnMasks) {
                auto *mask = dynamic_cast<LayerBase *>(layer->mask().data());
                mask->clear(false);
                mask->addTool(wholePicture(Qt::white));
                layer->update(&viewport, 0);
            }
        }
        Scene::prepareDrawing();
    }

    // The application holds the layers, as the layer panel does.
    ~Picture() { static_cast<LayerTreeTestApp *>(App::instance())->mLayers.clear(); }

    GraphicsViewport viewport;
};

void composePicture(benchmark::State &state, bool drawnMasks)
{
    Scene scene;
    Picture picture(int(state.range(0)), drawnMasks);
    QOpenGLFramebufferObject *source = scene.source.get();
    QOpenGLFramebufferObject *target = scene.target.get();
    const QSharedPointer<Layer> root = qSharedPointerDynamicCast<Layer>(picture.viewport.rootLayer());
    // Each program is built on its first use: not part of a frame.
    root->render(&picture.viewport, 0, &source, &target);
    for (auto _ : state) {
        // As the viewport composes the picture: the root blends its children.
        root->render(&picture.viewport, 0, &source, &target);
        gl->glFinish();
    }
}

void composeLayers(benchmark::State &state)
{
    composePicture(state, false);
    state.SetLabel("layers with default masks");
}

void composeLayersDrawnMask(benchmark::State &state)
{
    composePicture(state, true);
    state.SetLabel("layers with masks drawn over everything");
}

// One program for every mode, chosen per pixel by the uniform "Mode".
void composeLayersModeUniform(benchmark::State &state)
{
    Scene scene;
    QOpenGLShaderProgram program;
    if (!program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/layer.vert"))
        || !program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/layer.frag"))
        || !program.link()) {
        state.SkipWithError("the shader resources don't build");
        return;
    }
    const int layers = int(state.range(0));
    program.bind();
    program.setUniformValue("Tex0", 0);
    program.setUniformValue("Tex1", 1);
    program.setUniformValue("Tex2", 2);
    program.setUniformValue("Opacity", 0.8f);
    gl->glActiveTexture(GL_TEXTURE2);
    gl->glBindTexture(GL_TEXTURE_2D, scene.mask);
    gl->glActiveTexture(GL_TEXTURE1);
    gl->glBindTexture(GL_TEXTURE_2D, scene.layer);
    gl->glActiveTexture(GL_TEXTURE0);
    for (auto _ : state) {
        for (int i = 0; i < layers; ++i) {
            scene.target->bind();
            program.setUniformValue("Mode", i % BlendShader::ModeCount);
            gl->glBindTexture(GL_TEXTURE_2D, scene.source->texture());
            drawUnitSquare();
            scene.target->release();
            std::swap(scene.source, scene.target);
        }
        gl->glFinish();
    }
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        gl->glActiveTexture(unit);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    program.release();
    state.SetLabel("one program, mode as a uniform");
}

// Bare passes over one texture (the baseline), or over an image of each
// layer's own, as the layers of a picture have them.
void texturedPasses(benchmark::State &state, bool ownImages)
{
    Scene scene;
    const int layers = int(state.range(0));
    QVector<GLuint> images(layers, scene.layer);
    if (ownImages)
        std::generate(images.begin(), images.end(), [] { return makeTexture(200, 60, 30, 180); });
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glEnable(GL_TEXTURE_2D);
    for (auto _ : state) {
        for (int i = 0; i < layers; ++i) {
            scene.target->bind();
            gl->glBindTexture(GL_TEXTURE_2D, images.at(i));
            drawUnitSquare();
            scene.target->release();
            std::swap(scene.source, scene.target);
        }
        gl->glFinish();
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDisable(GL_TEXTURE_2D);
    if (ownImages)
        gl->glDeleteTextures(images.size(), images.constData());
}

void bareTexturedPasses(benchmark::State &state)
{
    texturedPasses(state, false);
    state.SetLabel("fixed function, one texture");
}

void bareTexturedPassesOwnImages(benchmark::State &state)
{
    texturedPasses(state, true);
    state.SetLabel("fixed function, an image per layer");
}

void layerCounts(benchmark::internal::Benchmark *benchmark)
{
    for (int layers : LayerCounts)
        benchmark->Arg(layers);
    // The drawing runs on the driver's threads: their CPU time is the cost,
    // and it depends little on what else the machine runs.
    benchmark->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(composeLayers)->Apply(layerCounts);
BENCHMARK(composeLayersDrawnMask)->Apply(layerCounts);
BENCHMARK(composeLayersModeUniform)->Apply(layerCounts);
BENCHMARK(bareTexturedPasses)->Apply(layerCounts);
BENCHMARK(bareTexturedPassesOwnImages)->Apply(layerCounts);

RatioReporter::Pairs pairs()
{
    RatioReporter::Pairs list;
    for (const char *name : {"composeLayers", "composeLayersDrawnMask", "composeLayersModeUniform"}) {
        for (int layers : LayerCounts) {
            const std::string count = "/" + std::to_string(layers) + "/process_time";
            list.emplace_back(name + count, "bareTexturedPasses" + count);
        }
    }
    // Beside the same passes over as many images as there are layers.
    for (int layers : LayerCounts) {
        const std::string count = "/" + std::to_string(layers) + "/process_time";
        list.emplace_back("composeLayers" + count, "bareTexturedPassesOwnImages" + count);
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    LayerTreeTestApp application(argc, argv);
    BenchGLContext context;
    gl = context.functions();
    if (!gl)
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::CpuMilliseconds, "1080p composite", "CPU ms", pairs());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
