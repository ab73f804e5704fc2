// The shape work that runs per edit or per pointer move: solving a texture
// homography (against filling the 8×8 system alone as the floor) and hit-testing
// a long brush stroke (against the bounds test alone as the floor).
#include "picture/tools/geometry/homography.h"
#include "picture/tools/tool.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const float From[8] = {0.1f, 0.1f, 0.9f, 0.15f, 0.8f, 0.9f, 0.2f, 0.85f};
const float To[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

void fillSystem(benchmark::State &state)
{
    for (auto _ : state) {
        double a[64];
        for (int i = 0; i < 4; ++i) {
            const double x = From[2 * i], y = From[2 * i + 1], u = To[2 * i], v = To[2 * i + 1];
            const double rows[16] = {x, y, 1, 0, 0, 0, -x * u, -y * u, 0, 0, 0, x, y, 1, -x * v, -y * v};
            for (int k = 0; k < 16; ++k)
                a[16 * i + k] = rows[k];
        }
        benchmark::DoNotOptimize(a);
    }
}

void solveHomography(benchmark::State &state)
{
    for (auto _ : state) {
        Homography h(From, To);
        benchmark::DoNotOptimize(h.coefficients());
    }
}

// A stroke of quads along a sine wave, as a brush stroke builds them.
class Stroke : public Tool
{
public:
    explicit Stroke(int quads)
    {
        setPrimitive(GL_QUADS);
        for (int i = 0; i < quads; ++i) {
            const double x = 0.05 + 0.9 * i / quads;
            const double y = 0.5 + 0.3 * std::sin(x * 12);
            const double r = 0.01;
            for (const QPointF &p :
                 {QPointF(x - r, y - r), QPointF(x + r, y - r), QPointF(x + r, y + r), QPointF(x - r, y + r)})
                appendVertex(p, p, p);
        }
        setVertexCount(quads * 4);
        updateBounds();
    }
};

void boundsOnly(benchmark::State &state)
{
    const Stroke stroke(int(state.range(0)));
    const QPointF pointer(0.5, 0.05);
    for (auto _ : state)
        benchmark::DoNotOptimize(stroke.bounds().contains(pointer));
}

void hitTestStroke(benchmark::State &state)
{
    const Stroke stroke(int(state.range(0)));
    // Inside the bounds but on no quad: the whole list is walked.
    const QPointF pointer(0.5, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(stroke.contains(pointer));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(fillSystem)->Name("floor: fill the 8x8 system");
BENCHMARK(solveHomography);
BENCHMARK(boundsOnly)->Name("floor: bounds test")->Arg(10000);
BENCHMARK(hitTestStroke)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
