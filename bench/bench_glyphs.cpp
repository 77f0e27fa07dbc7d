// One frame of the tensor-glyph presentation: 10,000 glyphs drawn with the
// sphere compiled once per context ("Compiled", what the view does) beside
// the same glyphs with the sphere tessellated anew for each of them
// ("TessellatedEachTime", as calling the sphere routine per sample does).
// Needs a display (xvfb-run); without one both report an error and skip.
#include <benchmark/benchmark.h>


#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "data/fiber_set.h"
#include "offscreen_gl.h"
#include "render/gl_setup.h"
#include "render/tubes_and_glyphs.h"

namespace {

using namespace vardel;

constexpr int kFibers = 100;
constexpr int kSamples = 100;  // 10,000 glyphs
constexpr int kSize = 400;

// Straight fibers side by side with turning eigenvector frames.
const FiberSet& glyphSet() {
    static const FiberSet set = [] {
        FiberSet s;
        for (int i = 0; i < kFibers; ++i) {
            std::vector<Vec3> points;
            for (int j = 0; j < kSamples; ++j)
                points.push_back({static_cast<float>(j), static_cast<float>(i % 10) * 2.0f,
                                  static_cast<float>(i / 10) * 2.0f});
            Fiber f;
            f.setPoints(points);
            for (int j = 0; j < kSamples; ++j) {
                const float a = 0.1f * static_cast<float>(i + j);
                const float c = std::cos(a), sn = std::sin(a);
                f.samples[j].directions = {c, sn, 0, -sn, c, 0, 0, 0, 1};
                f.samples[j].eigenvalues = {1.0f, 0.4f, 0.3f};
            }
            s.fibers.push_back(std::move(f));
        }
        s.resetFiberFlags();
        s.computeNormalisation();
        return s;
    }();
    return set;
}

// `side` pixels square: a small viewport leaves mostly the work of sending
// the geometry, a large one adds rasterising it.
void drawFrame(GlyphSphere sphere, int side) {
    bench::beginBenchFrame(side);
    drawGlyphs(glyphSet(), sphere);
    glFinish();
}

void BM_GlyphFrame(benchmark::State& state, GlyphSphere sphere) {
    if (!bench::offscreenGlReady(kSize)) {
        state.SkipWithError("no display or no OpenGL context (run under xvfb-run)");
        return;
    }
    const int side = static_cast<int>(state.range(0));
    drawFrame(sphere, side);  // compiles the sphere outside the timing
    for (auto _ : state) drawFrame(sphere, side);
    state.SetItemsProcessed(state.iterations() * kFibers * kSamples);
}

// Argument: the viewport's side in pixels.
BENCHMARK_CAPTURE(BM_GlyphFrame, Compiled, GlyphSphere::Compiled)->Arg(16)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphFrame, TessellatedEachTime, GlyphSphere::TessellatedEachTime)
    ->Arg(16)
    ->Arg(kSize)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
