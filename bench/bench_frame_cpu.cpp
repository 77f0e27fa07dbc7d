// Per-frame CPU cost of drawing a set's fiber lines: the colour array fill
// and everything the lit-line draw does before its GL calls. "Precomputed"
// reads the tangents that rebuildVertexArrays keeps with the points; "Naive"
// copies the positions out of the vertex array and derives the tangents on
// every frame, as a renderer without stored tangents must. "BufferedColours"
// is what remains per frame when the arrays live in GL buffer objects and
// nothing changed: every fiber's colour compared with the one last written.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/fiber_set.h"
#include "data/line_tangents.h"
#include "render/fiber_buffers.h"
#include "render/fiber_scene.h"
#include "render/illuminated_lines.h"

namespace {

using namespace vardel;

constexpr int kFibers = 10000;
constexpr int kPointsPerFiber = 100;  // 1,000,000 vertices

// Flat drawing arrays of wavy fibers, built directly: the fiber records are
// not read per frame, so they stay empty.
const FiberSet& bigSet() {
    static FiberSet set = [] {
        FiberSet s;
        s.fibers.resize(kFibers);
        s.firstVertex.resize(kFibers);
        s.vertexCounts.assign(kFibers, kPointsPerFiber);
        s.vertexArray.reserve(3 * static_cast<size_t>(kFibers) * kPointsPerFiber);
        for (int i = 0; i < kFibers; ++i) {
            s.firstVertex[i] = i * kPointsPerFiber;
            for (int k = 0; k < kPointsPerFiber; ++k) {
                const float t = static_cast<float>(k) / kPointsPerFiber;
                s.vertexArray.insert(s.vertexArray.end(),
                                     {t * 100.0f, std::sin(t * 6.0f + i) * 20.0f, static_cast<float>(i % 97)});
            }
        }
        s.boundsMin = {0.0f, -20.0f, 0.0f};
        s.boundsMax = {100.0f, 20.0f, 96.0f};
        s.tangentArray.resize(s.vertexArray.size());
        computeLineTangents(s.vertexArray.data(), s.firstVertex.data(), s.vertexCounts.data(), kFibers,
                            s.tangentArray.data());
        s.resetFiberFlags();
        for (int i = 0; i < kFibers; i += 7) s.labels[i] = i % 40;
        for (int i = 0; i < kFibers; i += 13) s.selected[i] = 1;
        s.colorArray.resize(4 * s.vertexArray.size() / 3);
        return s;
    }();
    return set;
}

// What the draw computes besides the tangents: the vertex extent and the
// view rotation folded into the lookup matrix.
void drawSetUp(const FiberSet& set) {
    const int m = vertexExtent(set.firstVertex.data(), set.vertexCounts.data(), set.fiberCount());
    const auto rotation = computeViewRotation({0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f});
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(rotation);
}

void BM_FrameCpuPrecomputedTangents(benchmark::State& state) {
    FiberSet& set = const_cast<FiberSet&>(bigSet());
    const bool byPosition = state.range(0) != 0;
    for (auto _ : state) {
        fillColorArray(set, byPosition, set.colorArray);
        drawSetUp(set);
        const float* tangents = set.tangentArray.data();
        benchmark::DoNotOptimize(tangents);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.vertexTotal());
}

void BM_FrameCpuNaiveTangents(benchmark::State& state) {
    FiberSet& set = const_cast<FiberSet&>(bigSet());
    const bool byPosition = state.range(0) != 0;
    for (auto _ : state) {
        fillColorArray(set, byPosition, set.colorArray);
        drawSetUp(set);
        const int m = vertexExtent(set.firstVertex.data(), set.vertexCounts.data(), set.fiberCount());
        const std::vector<float> xyz = readVertexPositions(set.vertexArray.data(), 3, GL_FLOAT, 0, m);
        std::vector<float> tangents(xyz.size());
        computeLineTangents(xyz.data(), set.firstVertex.data(), set.vertexCounts.data(), set.fiberCount(),
                            tangents.data());
        benchmark::DoNotOptimize(tangents.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.vertexTotal());
}

// The same derivation into buffers kept from frame to frame: what is left
// when the per-draw allocation (page faults on 24 MB) is taken away.
void BM_FrameCpuNaiveTangentsReusedBuffers(benchmark::State& state) {
    FiberSet& set = const_cast<FiberSet&>(bigSet());
    const bool byPosition = state.range(0) != 0;
    std::vector<float> xyz(set.vertexArray.size());
    std::vector<float> tangents(set.vertexArray.size());
    for (auto _ : state) {
        fillColorArray(set, byPosition, set.colorArray);
        drawSetUp(set);
        std::copy(set.vertexArray.begin(), set.vertexArray.end(), xyz.begin());
        computeLineTangents(xyz.data(), set.firstVertex.data(), set.vertexCounts.data(), set.fiberCount(),
                            tangents.data());
        benchmark::DoNotOptimize(tangents.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.vertexTotal());
}

void BM_FrameCpuBufferedColours(benchmark::State& state) {
    const FiberSet& set = bigSet();
    const LineColouring colouring = state.range(0) != 0 ? LineColouring::ByPosition : LineColouring::ByClass;
    WrittenColours written;
    written.changedFibers(set, colouring);
    for (auto _ : state) {
        WrittenColours::Changes changes = written.changedFibers(set, colouring);
        drawSetUp(set);
        benchmark::DoNotOptimize(changes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.vertexTotal());
}

// Argument: 0 = class colours, 1 = position colours.
BENCHMARK(BM_FrameCpuPrecomputedTangents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCpuNaiveTangents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCpuNaiveTangentsReusedBuffers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCpuBufferedColours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
