// Selection gestures at scale, each beside the plain transcription in the
// same run:
// - the 2D lasso of a stroke around the whole 2D viewport over 10,000
//   embedding points: the plain pick at every inside pixel against our test
//   of each point against the inside pixels around it;
// - a 400-pixel brush stroke in the 3D view over 10,000 fibers of about 50
//   points: one selection-mode pass over every fiber per 4 pixels against
//   passes over the CPU's candidates only;
// - the hover preview per mouse move, both ways.
// The GL benchmarks need a display (tools/run_bench.sh starts a virtual one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/dti_reader.h"
#include "data/phantom.h"
#include "selection/lasso.h"
#include "selection/selection_gestures.h"
#include "support/plain_lasso.h"
#include "workspace/layout.h"
#include "workspace/workspace.h"

#ifdef VARDEL_BENCH_GL
#include "render/fiber_pick.h"
#include "render/gl_harness.h"
#endif

namespace {

using namespace vardel;

constexpr int kPoints = 10000;
constexpr int kWidth = 1200, kHeight = 900;  // region 2: (525, 225, 1200, 900)

// 10,000 embedding points spread over the whole 2D view, a stroke along its
// border (a point every 4 pixels, as mouse moves come), nothing selected.
Workspace& lassoWorkspace() {
    static Workspace ws = [] {
        Workspace w;
        computeLayout(w, kWidth, kHeight);
        FiberSet& set = w.leftSet;
        set.fibers.resize(kPoints);
        set.resetFiberFlags();
        std::mt19937 rng(3u);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kPoints; ++i) set.embedding.push_back({unit(rng), unit(rng)});
        const Viewport& r = w.twoViewRects[Rect2D];
        const float left = static_cast<float>(r.x0 + 2), right = static_cast<float>(r.x1 - 2);
        const float top = static_cast<float>(kHeight - r.y1 + 2), bottom = static_cast<float>(kHeight - r.y0 - 2);
        for (float x = left; x < right; x += 4) w.brushPath.push_back({x, top});
        for (float y = top; y < bottom; y += 4) w.brushPath.push_back({right, y});
        for (float x = right; x > left; x -= 4) w.brushPath.push_back({x, bottom});
        for (float y = bottom; y > top; y -= 4) w.brushPath.push_back({left, y});
        return w;
    }();
    return ws;
}

int selectedCount(const FiberSet& set) {
    int n = 0;
    for (uint8_t s : set.selected) n += s;
    return n;
}

void BM_Lasso2D_Plain(benchmark::State& state) {
    for (auto _ : state) {
        Workspace ws = lassoWorkspace();
        test::plainLasso2D(ws);
        state.counters["selected"] = selectedCount(ws.leftSet);
    }
}
BENCHMARK(BM_Lasso2D_Plain)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Lasso2D(benchmark::State& state) {
    Workspace plain = lassoWorkspace();
    test::plainLasso2D(plain);
    Workspace ws = lassoWorkspace();
    for (auto _ : state) {
        lasso2D(ws);
        benchmark::DoNotOptimize(ws.leftSet.selected.data());
    }
    state.counters["selected"] = selectedCount(ws.leftSet);
    state.counters["identical_to_plain"] = ws.leftSet.selected == plain.leftSet.selected;
}
BENCHMARK(BM_Lasso2D)->Unit(benchmark::kMillisecond);

// The parts of the fast lasso: raster and fill, then the point tests.
void BM_Lasso2D_RasterOnly(benchmark::State& state) {
    Workspace& ws = lassoWorkspace();
    for (auto _ : state) benchmark::DoNotOptimize(lassoRaster(ws).data);
}
BENCHMARK(BM_Lasso2D_RasterOnly)->Unit(benchmark::kMillisecond);

// Hover in the 2D view over 10,000 points.
void BM_Hover2D(benchmark::State& state) {
    Workspace w = lassoWorkspace();
    w.cameraLocked = 1;
    const SelectionHooks hooks;
    int k = 0;
    for (auto _ : state) {
        onMouseMove(w, 530 + (k * 7) % 660, 10 + (k * 13) % 650, hooks);
        ++k;
    }
}
BENCHMARK(BM_Hover2D)->Unit(benchmark::kMicrosecond);

#ifdef VARDEL_BENCH_GL

constexpr int kFibers = 10000;
constexpr int kMeanPoints = 50;

// The phantom of 10,000 fibers of about 50 points (5 bundles) through the
// DTI reader, laid out in the window above.
Workspace* brushWorkspace(std::string& why) {
    testing::OffscreenGl* gl = testing::OffscreenGl::get(why);
    if (!gl) return nullptr;
    static std::unique_ptr<Workspace> ws = [] {
        auto w = std::make_unique<Workspace>();
        const std::string path = (std::filesystem::temp_directory_path() / "vardel_bench_brush.data").string();
        PhantomOptions options;
        options.fibers = kFibers;
        options.points = kMeanPoints;
        if (!writePhantomFile(path, options).ok() || !loadDtiFile(w->leftSet, path).ok()) return w;
        std::filesystem::remove(path);
        computeLayout(*w, kWidth, kHeight);
        // 400 pixels across the middle of the 3D view, a point every 4.
        const float y = kHeight / 2.0f;
        for (int k = 0; k <= 100; ++k) w->brushPath.push_back({62.0f + 4.0f * static_cast<float>(k), y});
        return w;
    }();
    if (ws->leftSet.fiberCount() != kFibers) {
        why = "cannot build the phantom";
        return nullptr;
    }
    gl->target(kWidth, kHeight);
    return ws.get();
}

SelectionHooks plainHooks() {
    SelectionHooks h;
    h.pick3D = [](const Workspace& ws, int x, int y) { return pickFibers3D(ws, x, y); };
    return h;
}

SelectionHooks fastHooks(FiberPicker& picker) {
    SelectionHooks h;
    h.pick3D = [&picker](const Workspace& ws, int x, int y) { return picker.pick(ws, x, y); };
    return h;
}

void BM_Brush3D_Plain(benchmark::State& state) {
    std::string why;
    Workspace* ws = brushWorkspace(why);
    if (!ws) return state.SkipWithError(why.c_str());
    for (auto _ : state) {
        Workspace w = *ws;
        brush3D(w, plainHooks());
        state.counters["selected"] = selectedCount(w.leftSet);
    }
    state.counters["picks"] = static_cast<double>(brushPickPoints(ws->brushPath).size());
}
BENCHMARK(BM_Brush3D_Plain)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Brush3D(benchmark::State& state) {
    std::string why;
    Workspace* ws = brushWorkspace(why);
    if (!ws) return state.SkipWithError(why.c_str());
    Workspace plain = *ws;
    brush3D(plain, plainHooks());
    // A fresh picker per stroke: its projection of the vertices is made
    // inside the timing, as on the first stroke after the camera moved.
    Workspace w = *ws;
    for (auto _ : state) {
        FiberPicker picker;
        brush3D(w, fastHooks(picker));
    }
    state.counters["selected"] = selectedCount(w.leftSet);
    state.counters["identical_to_plain"] = w.leftSet.selected == plain.leftSet.selected;
}
BENCHMARK(BM_Brush3D)->Unit(benchmark::kMillisecond);

// One hover move: restore, the toggling pick under the pointer, the status
// text. Pointer positions walk across the 3D view.
template <bool kFast>
void hover(benchmark::State& state) {
    std::string why;
    Workspace* ws = brushWorkspace(why);
    if (!ws) return state.SkipWithError(why.c_str());
    Workspace w = *ws;
    w.cameraLocked = 1;
    w.selectionMode = SelectionNone;
    FiberPicker picker;
    const SelectionHooks hooks = kFast ? fastHooks(picker) : plainHooks();
    int k = 0;
    for (auto _ : state) {
        onMouseMove(w, 40 + (k * 7) % 440, 250 + (k * 13) % 400, hooks);
        ++k;
    }
}
void BM_Hover3D_Plain(benchmark::State& state) { hover<false>(state); }
void BM_Hover3D(benchmark::State& state) { hover<true>(state); }
BENCHMARK(BM_Hover3D_Plain)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Hover3D)->Unit(benchmark::kMillisecond);

// The first hover move after the camera turned: the vertices are projected
// again before the pick.
void BM_Hover3D_AfterCameraMove(benchmark::State& state) {
    std::string why;
    Workspace* ws = brushWorkspace(why);
    if (!ws) return state.SkipWithError(why.c_str());
    Workspace w = *ws;
    w.cameraLocked = 1;
    FiberPicker picker;
    const SelectionHooks hooks = fastHooks(picker);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        w.camera.transform[0] = std::cos(angle);
        w.camera.transform[2] = -std::sin(angle);
        w.camera.transform[8] = std::sin(angle);
        w.camera.transform[10] = std::cos(angle);
        onMouseMove(w, 260, 450, hooks);
    }
}
BENCHMARK(BM_Hover3D_AfterCameraMove)->Unit(benchmark::kMillisecond);


#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef VARDEL_BENCH_GL
    vardel::testing::OffscreenGl::shutdown();
#endif
    return 0;
}
