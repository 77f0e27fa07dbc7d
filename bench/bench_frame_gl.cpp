// One frame of fiber lines and one of stream tubes at whole-brain scale
// (100,000 fibers x 100 points, generated in memory), drawn from GL buffer
// objects as the view does ("Buffers") beside the same frame with every
// array sent again from client memory ("ClientMemory" lines) or vertex by
// vertex ("Immediate" tubes), the reference.
//
// CoarseFrame is the level of detail of a moving view on the same set: a
// subset of the fibers with their points thinned, against LinesBuffers.
//
// Time is wall time per frame (glFinish included); CPU is the calling
// thread's; process_cpu_ms also counts the threads of a software rasteriser.
// The first frame, which writes the buffers (or, for the reference, builds
// the tangents and rings), is left out of the timing and reported as
// first_frame_ms. colour_entries is what a timed frame wrote to the colour
// buffer. Needs a display (xvfb-run); without one every case reports an
// error and skips. The large cases run only a few frames: a software
// renderer takes seconds for each (the whole program about seven minutes
// and 4.5 GB on two cores with Mesa's llvmpipe).
#include <benchmark/benchmark.h>


#include <GL/gl.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "data/fiber_set.h"
#include "offscreen_gl.h"
#include "render/fiber_buffers.h"
#include "render/fiber_lod.h"
#include "render/fiber_scene.h"
#include "render/gl_setup.h"
#include "render/tubes_and_glyphs.h"

namespace {

using namespace vardel;

constexpr int kSize = 800;

enum class Presentation { Lines, Tubes };

// Wavy fibers through a 100 mm block, some in classes, some selected, as a
// classified tractogram shows them. Points only: the draws read no samples.
std::unique_ptr<FiberSet> makeSet(int fibers, int points) {
    auto set = std::make_unique<FiberSet>();
    set->fibers.resize(static_cast<size_t>(fibers));
    for (int i = 0; i < fibers; ++i) {
        Fiber& f = set->fibers[static_cast<size_t>(i)];
        f.points.resize(static_cast<size_t>(points));
        const float y0 = static_cast<float>(i % 317) * 0.3f, z0 = static_cast<float>(i / 317 % 317) * 0.3f;
        for (int k = 0; k < points; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(points);
            f.points[static_cast<size_t>(k)] = {t * 100.0f, y0 + std::sin(t * 6.0f + static_cast<float>(i)) * 5.0f,
                                                z0 + std::cos(t * 4.0f + static_cast<float>(i)) * 5.0f};
        }
        f.pointCount = points;
    }
    set->resetFiberFlags();
    for (int i = 0; i < fibers; i += 7) set->labels[static_cast<size_t>(i)] = i % 40;
    for (int i = 0; i < fibers; i += 13) set->selected[static_cast<size_t>(i)] = 1;
    set->computeNormalisation();
    set->rebuildVertexArrays();
    set->allocateColorArray();
    return set;
}

void drawFrame(FiberSet& set, Presentation presentation, bool buffered, int side);

// A fresh process draws its first frames slower, whichever the path (the
// rasteriser compiles its shaders, the allocator grows): a few frames of
// every kind come first, so that the case that runs first is not charged.
void warmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    std::unique_ptr<FiberSet> set = makeSet(10000, 100);
    initIllumination(*set);
    for (int frame = 0; frame < 4; ++frame) {
        for (const Presentation p : {Presentation::Lines, Presentation::Tubes}) {
            for (const bool buffered : {true, false}) drawFrame(*set, p, buffered, kSize);
        }
    }
    releaseFiberBuffers(*set);
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}


// `side` pixels square: a small viewport leaves mostly the work of sending
// and transforming the geometry, the full one adds rasterising it.
void drawFrame(FiberSet& set, Presentation presentation, bool buffered, int side) {
    bench::beginBenchFrame(side);
    glEnable(GL_DEPTH_TEST);
    if (presentation == Presentation::Lines) {
        glLineWidth(1.5f);
        drawFiberLines(set, false, false, buffered ? FiberArrays::Buffers : FiberArrays::ClientMemory);
    } else {
        drawTubes(set, buffered ? TubeGeometry::Buffers : TubeGeometry::Immediate);
    }
    glDisable(GL_DEPTH_TEST);
    glFinish();
}

// Arguments: fibers, points per fiber, viewport side. `editEachFrame` gives one fiber
// another class before every frame, as a class edit does.
void BM_Frame(benchmark::State& state, Presentation presentation, bool buffered, bool editEachFrame) {
    if (!bench::offscreenGlReady(kSize)) {
        state.SkipWithError("no display or no OpenGL context (run under xvfb-run)");
        return;
    }
    warmUp();
    std::unique_ptr<FiberSet> set = makeSet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    initIllumination(*set);
    if (buffered && !(presentation == Presentation::Lines ? lineBuffersSupported() : tubeBuffersSupported())) {
        state.SkipWithError("the context has no buffer objects for this presentation");
        return;
    }
    const int side = static_cast<int>(state.range(2));
    const auto start = std::chrono::steady_clock::now();
    drawFrame(*set, presentation, buffered, side);
    const double firstFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const FiberBufferTraffic before = fiberBufferTraffic(*set);
    const double cpuBefore = processCpuSeconds();
    int edited = 0;
    for (auto _ : state) {
        if (editEachFrame) {
            set->labels[static_cast<size_t>(edited)] = (set->labels[static_cast<size_t>(edited)] + 1) % 40;
            edited = (edited + 9973) % set->fiberCount();
        }
        drawFrame(*set, presentation, buffered, side);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["process_cpu_ms"] = 1e3 * (processCpuSeconds() - cpuBefore) / frames;
    state.counters["colour_entries"] =
        static_cast<double>(fiberBufferTraffic(*set).colourVertices - before.colourVertices) / frames;
    state.counters["vertices"] = set->vertexTotal();
    releaseFiberBuffers(*set);
}

// The coarse frame a moving view draws: the first `fibers / k` fibers of the
// set's coarse subset (every k-th fiber, at most kLodPointsPerFiber points
// each), beside the full lines of the same set (LinesBuffers, same sizes) in
// the same run. Arguments: fibers, points per fiber, viewport side, k.
void BM_CoarseFrame(benchmark::State& state) {
    if (!bench::offscreenGlReady(kSize)) {
        state.SkipWithError("no display or no OpenGL context (run under xvfb-run)");
        return;
    }
    warmUp();
    std::unique_ptr<FiberSet> set = makeSet(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    initIllumination(*set);
    const int side = static_cast<int>(state.range(2));
    const int shown = static_cast<int>(state.range(0) / state.range(3));
    const auto frame = [&] {
        bench::beginBenchFrame(side);
        glEnable(GL_DEPTH_TEST);
        const int64_t vertices = drawLodFiberLines(*set, LodColouring::ByClass, shown);
        glDisable(GL_DEPTH_TEST);
        glFinish();
        return vertices;
    };
    const auto start = std::chrono::steady_clock::now();
    frame();
    state.counters["subset_build_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int64_t vertices = 0;
    for (auto _ : state) vertices = frame();
    state.counters["vertices"] = static_cast<double>(vertices);
    releaseLod(*set);
}

// 1,000,000 points in a full and in a tiny viewport, a few frames each.
void smallCases(benchmark::internal::Benchmark* b, int frames) {
    b->Args({10000, 100, 16})->Args({10000, 100, kSize})->Iterations(frames)->Unit(benchmark::kMillisecond);
}
// 10,000,000 points: seconds a frame on a software renderer.
void wholeBrain(benchmark::internal::Benchmark* b, int frames) {
    b->Args({100000, 100, 16})->Args({100000, 100, kSize})->Iterations(frames)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Frame, LinesBuffers, Presentation::Lines, true, false)->Apply([](auto* b) { smallCases(b, 5); });
BENCHMARK_CAPTURE(BM_Frame, LinesClientMemory, Presentation::Lines, false, false)->Apply([](auto* b) {
    smallCases(b, 5);
});
BENCHMARK_CAPTURE(BM_Frame, TubesBuffers, Presentation::Tubes, true, false)->Apply([](auto* b) { smallCases(b, 3); });
BENCHMARK_CAPTURE(BM_Frame, TubesImmediate, Presentation::Tubes, false, false)->Apply([](auto* b) {
    smallCases(b, 3);
});

BENCHMARK_CAPTURE(BM_Frame, LinesBuffers, Presentation::Lines, true, false)->Apply([](auto* b) { wholeBrain(b, 2); });
// Every 8th and every 32nd of the 100,000 fibers, as a moving view draws them.
BENCHMARK(BM_CoarseFrame)->Args({100000, 100, kSize, 8})->Args({100000, 100, kSize, 32})->Iterations(5)->Unit(
    benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, LinesBuffersClassEdit, Presentation::Lines, true, true)
    ->Args({100000, 100, kSize})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, LinesClientMemory, Presentation::Lines, false, false)->Apply([](auto* b) {
    wholeBrain(b, 2);
});
BENCHMARK_CAPTURE(BM_Frame, TubesBuffers, Presentation::Tubes, true, false)->Apply([](auto* b) { wholeBrain(b, 1); });
BENCHMARK_CAPTURE(BM_Frame, TubesImmediate, Presentation::Tubes, false, false)->Apply([](auto* b) {
    wholeBrain(b, 1);
});

}  // namespace

BENCHMARK_MAIN();
