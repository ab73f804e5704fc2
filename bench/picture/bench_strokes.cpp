// Free-hand strokes as a pen draws them: the cost of one input sample at
// different points of a 10,000-sample stroke. It must stay flat as the
// stroke grows. Compared against the floor of copying and mapping one
// sample, and against the interpolator alone. "fade" makes every dab follow
// the stroke's progress, so every sample rebuilds the whole stroke.
#include "app/app.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/strokes/strokeinterpolator.h"

#include <QStandardPaths>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const int StrokeSamples = 10000;
const int Measured = 1000;

GraphicsViewport *viewport()
{
    static GraphicsViewport *full = [] {
        auto *v = new GraphicsViewport;
        v->setRect(0, 0, 1920, 1080);
        return v;
    }();
    return full;
}

// A pen moving about 3 pixels a sample over a full-HD picture.
const QList<InputPoint> &samples()
{
    static const QList<InputPoint> list = [] {
        QList<InputPoint> l;
        for (int i = 0; i < StrokeSamples + Measured; ++i) {
            const double t = i * 0.0021;
            const QPointF p(0.5 + 0.45 * std::sin(1.3 * t), 0.5 + 0.45 * std::sin(2.1 * t + 0.4));
            InputPoint sample(viewport(), p, true, false, i);
            sample.mPressure = 1;
            l << sample;
        }
        return l;
    }();
    return list;
}

QSharedDataPointer<StrokeSettings> settings(int kind)
{
    QSharedDataPointer<StrokeSettings> s(new StrokeSettings);
    s->setSizeRandom(6);
    s->setRotationRandom(30);
    s->setPositionRandomX(4);
    if (kind == 1) {
        s->setInterpolation(StrokeInterpolation::Linear);
        s->setSpacing(2);
    }
    if (kind == 2)
        s->setSizeControl(ControlType::Fade);
    return s;
}

const char *kindName(int kind)
{
    return kind == 0 ? "bezier" : kind == 1 ? "linear, 2 px spacing" : "bezier, fade";
}

void floorCopyAndMap(benchmark::State &state)
{
    const QTransform inverse;
    int i = 0;
    for (auto _ : state) {
        InputPoint copy = samples().at(i++ % StrokeSamples);
        copy.map(inverse);
        benchmark::DoNotOptimize(copy.mPosition);
    }
}

// The stroke is drawn up to the given sample untimed, then the next samples
// are timed one per iteration.
void interpolator(benchmark::State &state)
{
    const int before = int(state.range(0));
    StrokeInterpolator stroke(settings(int(state.range(1))));
    for (int i = 0; i < before; ++i)
        stroke.addPoint(samples().at(i), false);
    int i = before;
    for (auto _ : state)
        stroke.addPoint(samples().at(i++), false);
    state.SetLabel(kindName(int(state.range(1))));
    state.counters["points"] = stroke.committedPoints().size();
}

template<typename Shape>
void shape(benchmark::State &state)
{
    const int before = int(state.range(0));
    Shape stroke(Brush(), settings(int(state.range(1))));
    InputPoint previous;
    for (int i = 0; i < before; ++i) {
        stroke.inputEvent(samples().at(i), previous);
        previous = samples().at(i);
    }
    int i = before;
    for (auto _ : state) {
        stroke.inputEvent(samples().at(i), previous);
        previous = samples().at(i++);
    }
    state.SetLabel(kindName(int(state.range(1))));
    state.counters["vertices"] = stroke.vertexCount();
}

void positions(benchmark::internal::Benchmark *b)
{
    b->Iterations(Measured);
    for (int kind : {0, 1, 2}) {
        for (int before : {0, 4500, 9000})
            b->Args({before, kind});
    }
}

} // namespace

BENCHMARK(floorCopyAndMap)->Name("floor: copy and map one sample");
BENCHMARK(interpolator)->Apply(positions);
BENCHMARK_TEMPLATE(shape, ToolBrush)->Apply(positions);
BENCHMARK_TEMPLATE(shape, ToolTriStrip)->Apply(positions);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and data of the benchmark stay apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
