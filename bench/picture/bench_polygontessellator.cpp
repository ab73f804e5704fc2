// The filled-outline work that runs on every change of a polygon's or Bezier
// shape's outline: tessellating a concave outline of n points with GLU, then
// projecting the texture over its bounds and writing the vertex array; against
// writing the vertex array alone as the floor.
#include "picture/tools/brush/brush.h"
#include "picture/tools/geometry/polygontessellator.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A wavy ring: concave everywhere the radius dips.
QPolygonF outline(int points)
{
    QPolygonF ring;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * M_PI * i / points;
        const double radius = 0.3 + 0.1 * std::sin(7 * angle);
        ring << QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    }
    return ring;
}

const QList<QPointF> Mapping{{0, 0}, {1, 0}, {0, 1}, {1, 1}};

void tessellate(benchmark::State &state)
{
    const QPolygonF ring = outline(int(state.range(0)));
    const Brush brush;
    PolygonTessellator tessellator;
    QVector<float> vertices;
    for (auto _ : state) {
        tessellator.tessellate(ring);
        tessellator.updateProjection(brush, Mapping, QSize(1920, 1080));
        tessellator.writeVertices(vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
}

void writeVerticesOnly(benchmark::State &state)
{
    PolygonTessellator tessellator;
    tessellator.tessellate(outline(int(state.range(0))));
    QVector<float> vertices;
    for (auto _ : state) {
        tessellator.writeVertices(vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
}

} // namespace

BENCHMARK(tessellate)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(writeVerticesOnly)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK_MAIN();
