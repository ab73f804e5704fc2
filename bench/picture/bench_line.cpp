// Rebuilding a line, as it happens on every input sample while the line is
// edited: mitred quads and one homography solve per quad or two, against
// writing the same number of plain quads as the floor.
#include "picture/tools/shapes/toolline.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const QSize Output(1920, 1080);

// X runs evenly from 0.05 to just under 0.95, and y swings by 0.3 about the middle. With count
// 100, x steps by 0.009 and ends at 0.941.
QVector<QPointF> zigzag(int count)
{
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(0.05 + 0.9 * i / count, 0.5 + 0.3 * std::sin(i * 0.7)));
    return points;
}

void plainQuads(benchmark::State &state)
{
    const QVector<QPointF> points = zigzag(int(state.range(0)));
    QVector<float> vertices;
    for (auto _ : state) {
        vertices.clear();
        for (int i = 1; i < points.size(); ++i) {
            // Each segment is written as one quad: its start twice, then its end twice. Each
            // vertex takes two coordinates and eight zeros, ten floats in all. So 100 points give
            // 99 quads and 3960 floats.
            for (const QPointF &p : {points.at(i - 1), points.at(i - 1), points.at(i), points.at(i)}) {
                vertices << float(p.x()) << float(p.y());
                for (int k = 0; k < 8; ++k)
                    vertices << 0.0f;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    // Items are counted as points rather than segments, as the path rebuilds count them. This
    // keeps the per-item rates comparable across both point counts.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void rebuildPath(benchmark::State &state, TexMapMode mode)
{
    Brush brush;
    brush.setTexMapMode1(mode);
    ToolLine line(brush, ToolLine::Path, 4.0);
    for (const QPointF &p : zigzag(int(state.range(0))))
        line.addPoint(p);
    // The points are added once before timing. Each iteration only redraws at the output size, so
    // the figure is the rebuild alone.
    for (auto _ : state) {
        line.redraw(Output);
        benchmark::DoNotOptimize(line.vertices().constData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void rebuildProjected(benchmark::State &state)
{
    rebuildPath(state, TexMapMode::Stretch);
}

void rebuildByLength(benchmark::State &state)
{
    rebuildPath(state, TexMapMode::Length);
}

} // namespace

BENCHMARK(plainQuads)->Name("floor: plain quads")->Arg(100)->Arg(1000);
BENCHMARK(rebuildProjected)->Name("path, texture over its bounds")->Arg(100)->Arg(1000);
BENCHMARK(rebuildByLength)->Name("path, texture along its length")->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
