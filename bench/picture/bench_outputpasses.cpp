// One output frame's passes, timed one by one in the frame driver's order,
// each beside one bare textured 1080p pass (one 1920x1080 picture drawn
// over a 1920x1080 framebuffer, texel for pixel, unfiltered, nothing else):
// the uploads of the videos'
// pictures (one 1080p RGBA picture each), the layer pass (the layer's
// buffer cleared and its quads drawn), composing the layer into the
// composite framebuffer, copying the composite onto the window, showing the
// window (the buffer swap) and the work area (the composite drawn once more,
// into a 960x540 framebuffer as the main window's work area shows it).
// Each pass is bracketed by glFinish, so that it is measured alone with
// everything the driver's threads do for it: the real time of the pass and
// the process's CPU time meanwhile (llvmpipe draws on its own threads).
//
// videos:1 is one picture on one full-screen quad, videos:8 eight pictures on
// a 4 by 2 grid of quads; unit:0 has the pictures as the brush's image,
// unit:1 as its texture. Then the layer pass is taken apart: bare passes over
// the whole picture that add, one at a time, what a shape's drawing asks of
// the driver (the cleared buffer, GL blending, the brush image's texture
// environment, the shapes' vertex arrays with projective coordinates on two
// units, the texture matrix, the quad's texture wrap), each as a ratio of the
// bare pass.

#include "app/app.h"
#include "benchhome.h"
#include "benchpicture.h"
#include "globaltime.h"
#include "media/testtexture.h"
#include "outputlayer.h"
#include "picture/render/graphicsviewport.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const int Width = 1920;
const int Height = 1080;
const QSize WorkArea(960, 540);
// Frames drawn before the timed ones: programs, framebuffers and textures are made then.
const int WarmupFrames = 5;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QOpenGLFunctions_2_1 *gl()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
}

// Real and CPU milliseconds of each pass, summed over the frames.
struct PassTime
{
    double real = 0;
    double cpu = 0;
};

class PassClock
{
public:
    // Times the work alone: the driver has finished before and after it.
    void time(const std::string &pass, const std::function<void()> &work)
    {
        QOpenGLFunctions_2_1 *f = gl();
        f->glFinish();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        work();
        f->glFinish();
        PassTime &sum = mSums[pass];
        sum.real += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sum.cpu += (processSeconds() - cpuStart) * 1000;
        if (mOrder.empty() || std::find(mOrder.begin(), mOrder.end(), pass) == mOrder.end())
            mOrder.push_back(pass);
    }
    void report(benchmark::State &state, const std::string &run) const
    {
        const double frames = double(state.iterations());
        // The last run of the benchmark is the one reported.
        auto &passes = results()[run];
        passes.clear();
        for (const std::string &pass : mOrder) {
            const PassTime &sum = mSums.at(pass);
            state.counters[pass] = sum.real / frames;
            passes.push_back({pass, {sum.real / frames, sum.cpu / frames}});
        }
    }

    using Results = std::map<std::string, std::vector<std::pair<std::string, PassTime>>>;
    static Results &results()
    {
        static Results all;
        return all;
    }

private:
    std::map<std::string, PassTime> mSums;
    std::vector<std::string> mOrder;
};

// A 1080p RGBA texture filled with a picture.
GLuint makeTexture(QOpenGLFunctions_2_1 *f, const QImage &image, GLint filter)
{
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// What a shape's drawing may ask of the driver, added to the bare pass.
enum Addition
{
    Cleared = 1,
    Blending = 2,
    BrushEnvironment = 4,
    ShapeArrays = 8,
    TextureMatrix = 16,
    RepeatWrap = 32,
    Linear = 64,
};

// The bare pass (no additions): the texture over the whole framebuffer
// bound, texel for pixel, replacing its pixels.
void drawWith(QOpenGLFunctions_2_1 *f, GLuint texture, int additions)
{
    if (additions & Cleared) {
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (additions & Blending) {
        f->glEnable(GL_BLEND);
        f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    f->glColor4f(1, 1, 1, 1);
    f->glActiveTexture(GL_TEXTURE0);
    f->glEnable(GL_TEXTURE_2D);
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (additions & BrushEnvironment) ? GL_BLEND : GL_REPLACE);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = (additions & Linear) ? GL_LINEAR : GL_NEAREST;
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = (additions & RepeatWrap) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (additions & TextureMatrix) {
        f->glMatrixMode(GL_TEXTURE);
        f->glLoadIdentity();
        f->glScalef(1, 1, 1);
        f->glMatrixMode(GL_MODELVIEW);
    }
    if (additions & ShapeArrays) {
        // As shapes keep them: x, y, then s, t, r, q for each of two units.
        const float v[4][10] = {{0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
                                {1, 0, 1, 0, 0, 1, 1, 0, 0, 1},
                                {1, 1, 1, 1, 0, 1, 1, 1, 0, 1},
                                {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}};
        const GLsizei stride = 10 * sizeof(float);
        f->glEnableClientState(GL_VERTEX_ARRAY);
        f->glVertexPointer(2, GL_FLOAT, stride, &v[0][0]);
        f->glClientActiveTexture(GL_TEXTURE0);
        f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        f->glTexCoordPointer(4, GL_FLOAT, stride, &v[0][2]);
        f->glClientActiveTexture(GL_TEXTURE1);
        f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        f->glTexCoordPointer(4, GL_FLOAT, stride, &v[0][6]);
        f->glDrawArrays(GL_QUADS, 0, 4);
        f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        f->glClientActiveTexture(GL_TEXTURE0);
        f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        f->glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        f->glBegin(GL_QUADS);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto &c : corners) {
            f->glTexCoord2f(c[0], c[1]);
            f->glVertex2f(c[0], c[1]);
        }
        f->glEnd();
    }
    if (additions & TextureMatrix) {
        f->glMatrixMode(GL_TEXTURE);
        f->glLoadIdentity();
        f->glMatrixMode(GL_MODELVIEW);
    }
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
    f->glDisable(GL_BLEND);
}

void outputFramePasses(benchmark::State &state)
{
    const int videos = int(state.range(0));
    const int unit = int(state.range(1));
    OutputLayer show(Width, Height);
    QOpenGLFunctions_2_1 *f = gl();
    if (!show.ready() || !f) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    std::vector<QImage> pictures;
    std::vector<QSharedPointer<TestTexture>> textures;
    for (int i = 0; i < videos; ++i) {
        pictures.push_back(benchPicture(i, Width, Height));
        textures.push_back(QSharedPointer<TestTexture>::create(pictures.back()));
        textures.back()->setAnimated(true);
        show.addQuad(textures.back(), videos == 1 ? QRectF(0, 0, 1, 1) : OutputLayer::gridCell(i), unit);
    }
    GraphicsViewport *viewport = show.viewport();
    GraphicsOutput &output = show.output();
    QOpenGLFramebufferObject bare(Width, Height, QOpenGLFramebufferObject::NoAttachment);
    QOpenGLFramebufferObject workArea(WorkArea, QOpenGLFramebufferObject::NoAttachment);
    const GLuint bareTexture = makeTexture(f, pictures.front(), GL_NEAREST);
    qint64 time = 0;
    PassClock clock;
    auto frame = [&](bool timed) {
        auto pass = [&](const std::string &name, const std::function<void()> &work) {
            if (timed)
                clock.time(name, work);
            else
                work();
        };
        time += 20;
        setGlobalTime(time);
        // The textures' tick: a new picture each.
        pass("1 upload", [&] {
            for (size_t i = 0; i < textures.size(); ++i) {
                textures[i]->bind();
                uploadBenchPicture(f, pictures[i]);
                textures[i]->release();
                textures[i]->setLastUpdate(App::wallClock() + time);
            }
        });
        GraphicsViewport::loadProjection(f);
        pass("2 layer pass", [&] { viewport->update(time); });
        // Composing and the copy, then the copy alone again: the difference is composing.
        pass("3+4 compose and copy", [&] { viewport->render(time, true); });
        pass("4 copy to window", [&] { viewport->render(time, true); });
        pass("5 show (swap)", [&] { QOpenGLContext::currentContext()->swapBuffers(&output); });
        pass("6 work area", [&] {
            workArea.bind();
            f->glViewport(0, 0, WorkArea.width(), WorkArea.height());
            drawWith(f, viewport->compositeFramebuffer()->texture(), 0);
            workArea.release();
        });
        pass("bare textured 1080p pass", [&] {
            bare.bind();
            f->glViewport(0, 0, Width, Height);
            drawWith(f, bareTexture, 0);
            bare.release();
        });
        App::instance()->endRedraw();
    };
    for (int i = 0; i < WarmupFrames; ++i)
        frame(false);
    for (auto _ : state)
        frame(true);
    clock.report(state, "videos:" + std::to_string(videos) + "/unit:" + std::to_string(unit));
    f->glDeleteTextures(1, &bareTexture);
}

const std::vector<std::pair<std::string, int>> &steps()
{
    const int shape = Cleared | Blending | BrushEnvironment | ShapeArrays | TextureMatrix | RepeatWrap;
    static const std::vector<std::pair<std::string, int>> all = {
        {"bare", 0},
        {"+ linear filtering", Linear},
        {"+ cleared first", Linear | Cleared},
        {"+ GL blending", Linear | Cleared | Blending},
        {"+ brush image's GL_BLEND environment", Linear | Cleared | Blending | BrushEnvironment},
        {"+ vertex arrays, 4 coordinates on 2 units", Linear | Cleared | Blending | BrushEnvironment | ShapeArrays},
        {"+ texture matrix", Linear | (shape & ~RepeatWrap)},
        {"+ GL_REPEAT wrap: a shape's drawing", Linear | shape},
        {"the same, nearest filtering", shape},
        {"linear filtering, blending alone", Linear | Blending},
        {"linear filtering, brush environment alone", Linear | BrushEnvironment},
        {"blending alone", Blending},
        {"brush environment alone", BrushEnvironment},
        {"vertex arrays alone", ShapeArrays},
    };
    return all;
}

void layerPassApart(benchmark::State &state)
{
    OutputLayer show(Width, Height);
    QOpenGLFunctions_2_1 *f = gl();
    if (!show.ready() || !f) {
        state.SkipWithError("the output window was not shown");
        return;
    }
    const QImage image = benchPicture(1, Width, Height);
    const GLuint texture = makeTexture(f, image, GL_NEAREST);
    QOpenGLFramebufferObject target(Width, Height, QOpenGLFramebufferObject::NoAttachment);
    target.bind();
    f->glViewport(0, 0, Width, Height);
    GraphicsViewport::loadProjection(f);
    PassClock clock;
    for (int i = 0; i < WarmupFrames; ++i) {
        for (const auto &step : steps())
            drawWith(f, texture, step.second);
    }
    for (auto _ : state) {
        for (const auto &step : steps())
            clock.time(step.first, [&] { drawWith(f, texture, step.second); });
    }
    target.release();
    clock.report(state, "layer pass apart");
    f->glDeleteTextures(1, &texture);
}

BENCHMARK(outputFramePasses)
    ->ArgNames({"videos", "unit"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK(layerPassApart)->Unit(benchmark::kMillisecond)->MinTime(3);

// Each run's passes beside the bare textured 1080p pass of the same run.
void printTables()
{
    for (const auto &run : PassClock::results()) {
        const auto &passes = run.second;
        double bareReal = 0;
        double bareCpu = 0;
        for (const auto &pass : passes) {
            if (pass.first == "bare textured 1080p pass" || pass.first == "bare") {
                bareReal = pass.second.real;
                bareCpu = pass.second.cpu;
            }
        }
        if (bareReal <= 0 || bareCpu <= 0)
            continue;
        std::printf("\n%-44s %9s %9s %9s %9s   (%s)\n", "pass", "real ms", "bare", "CPU ms", "bare", run.first.c_str());
        auto line = [&](const std::string &name, const PassTime &time) {
            std::printf("%-44s %9.2f %8.2fx %9.2f %8.2fx\n", name.c_str(), time.real, time.real / bareReal, time.cpu,
                        time.cpu / bareCpu);
        };
        // The driver's frame: the layer pass, composing with the copy, the swap and the work area.
        double realSum = 0;
        double cpuSum = 0;
        PassTime both;
        for (const auto &pass : passes) {
            if (pass.first == "3+4 compose and copy") {
                both = pass.second;
            } else if (pass.first == "4 copy to window") {
                line("3 compose (3+4 less 4)", {both.real - pass.second.real, both.cpu - pass.second.cpu});
            }
            line(pass.first, pass.second);
            if (pass.first[0] == '2' || pass.first[0] == '3' || pass.first[0] == '5' || pass.first[0] == '6') {
                realSum += pass.second.real;
                cpuSum += pass.second.cpu;
            }
        }
        if (realSum > 0)
            std::printf("%-44s %9.2f %8.2fx %9.2f %8.2fx\n", "driver's frame (passes 2 to 6)", realSum,
                        realSum / bareReal, cpuSum, cpuSum / bareCpu);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    LayerTreeTestApp application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printTables();
    return 0;
}
