// Rebuilding a Bezier shape, as it happens on every drag sample: flattening
// every segment for a full-HD output and filling the outline, against filling
// the same outline alone (the polygon's work) as the floor.
#include "picture/tools/geometry/polygontessellator.h"
#include "picture/tools/shapes/toolbezier.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const QSize Output(1920, 1080);

// Control points round a ring, their handles along it, bulging in and out.
QVector<CurvePoint> ring(int count)
{
    QVector<CurvePoint> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        const double radius = i % 2 ? 0.25 : 0.4;
        CurvePoint c;
        c.p = QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
        const QPointF tangent(-std::sin(angle) * 0.5 / count, std::cos(angle) * 0.5 / count);
        c.c1 = c.p - tangent;
        c.c2 = c.p + tangent;
        points.append(c);
    }
    return points;
}

ToolBezier *shape(int count)
{
    auto *bezier = new ToolBezier;
    for (const CurvePoint &c : ring(count))
        bezier->insertControlPoint(bezier->controls().size(), c);
    bezier->updateCurve(Output);
    return bezier;
}

void rebuildCurve(benchmark::State &state)
{
    QScopedPointer<ToolBezier> bezier(shape(int(state.range(0))));
    for (auto _ : state) {
        bezier->updateCurve(Output);
        benchmark::DoNotOptimize(bezier->vertices().constData());
    }
    state.counters["outline"] = bezier->polygon().size();
}

void fillOutlineOnly(benchmark::State &state)
{
    QScopedPointer<ToolBezier> bezier(shape(int(state.range(0))));
    const QPolygonF outline = bezier->polygon();
    const Brush brush;
    const QList<QPointF> mapping{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    PolygonTessellator tessellator;
    QVector<float> vertices;
    for (auto _ : state) {
        tessellator.tessellate(outline);
        tessellator.updateProjection(brush, mapping, Output);
        tessellator.writeVertices(vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["outline"] = outline.size();
}

} // namespace

BENCHMARK(rebuildCurve)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fillOutlineOnly)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK_MAIN();
