// The commands a user runs on a whole-brain tractogram, on 200,000 fibers of
// 50 points (VARDEL_BENCH_STREAMLINES sets another count), each beside one
// plain pass over every point of the set in the same run (OnePassOverPoints):
// the least any work that looks at every point can cost. A command that
// looks at fibers only should cost far less than that pass; one that looks
// at points a small multiple of it.
// - the range filters of a widget drag and the slice-plane filter;
// - one move of a selection box (its members computed again);
// - Hide Others with its undo step, Create New Class and the selection
//   status text;
// - "Save DTI" of the shown fibers as .tck (to /tmp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "analysis/fiber_filters.h"
#include "data/tractogram_fibers.h"
#include "io/tractogram_fiber_files.h"
#include "selection/classes.h"
#include "selection/selection.h"
#include "selection/selection_boxes.h"
#include "selection/undo_history.h"
#include "wandering_streamlines.h"
#include "workspace/workspace.h"

namespace {

using namespace vardel;

constexpr int kPoints = 50;

// Smoothly wandering lines in a brain-sized box (millimetres).
Workspace& workspace() {
    static Workspace* ws = [] {
        auto* w = new Workspace;
        bench::loadWanderingStreamlines(w->leftSet, bench::benchStreamlineCount(200000), kPoints);
        return w;
    }();
    return *ws;
}

void BM_OnePassOverPoints(benchmark::State& state) {
    const FiberSet& set = workspace().leftSet;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Fiber& f : set.fibers)
            for (const Vec3& p : f.points) sum += p.x + p.y + p.z;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OnePassOverPoints)->Unit(benchmark::kMillisecond);

void BM_RangeFilters(benchmark::State& state) {
    FiberSet& set = workspace().leftSet;
    const RangeFilterBounds bounds{0.1f, 0.9f, 0.0f, 1.0f, 0.2f, 0.8f};
    for (auto _ : state) applyRangeFilters(set, bounds);
    set.passesFilter.assign(set.fibers.size(), 1);
}
BENCHMARK(BM_RangeFilters)->Unit(benchmark::kMillisecond);

void BM_SlicePlaneFilter(benchmark::State& state) {
    FiberSet& set = workspace().leftSet;
    for (auto _ : state) filterBySlicePlanes(set, -0.1f, 0.1f, -0.1f);
    set.visible.assign(set.fibers.size(), 1);
}
BENCHMARK(BM_SlicePlaneFilter)->Unit(benchmark::kMillisecond);

// A small box in the middle: most fibers pass it by, the case in which
// every segment of every fiber is looked at.
void BM_BoxMove(benchmark::State& state) {
    Workspace& ws = workspace();
    if (ws.selectionBoxes.empty()) addBox(ws);
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 0.0f ? -0.01f : 0.01f;
        setBoxCentre(ws, 0, x, 0.0f, 0.0f);
    }
    state.counters["members"] = static_cast<double>(ws.selectionBoxes[0].members.size());
}
BENCHMARK(BM_BoxMove)->Unit(benchmark::kMillisecond);

// Half the fibers selected, the others hidden, as one undo step; then the
// set is put back for the next run.
void BM_HideOthersWithUndo(benchmark::State& state) {
    Workspace& ws = workspace();
    FiberSet& set = ws.leftSet;
    for (auto _ : state) {
        state.PauseTiming();
        ws.undoHistory.clear();
        for (size_t i = 0; i < set.selected.size(); ++i) set.selected[i] = static_cast<uint8_t>(i % 2);
        state.ResumeTiming();
        const UndoableState before = captureUndoableState(ws);
        hideOthers(set);
        ws.undoHistory.record("Hide Others", before, ws);
        benchmark::DoNotOptimize(selectionStatusText(set));
        state.PauseTiming();
        showAll(set);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HideOthersWithUndo)->Unit(benchmark::kMillisecond);

void BM_CreateClass(benchmark::State& state) {
    FiberSet& set = workspace().leftSet;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < set.selected.size(); ++i) set.selected[i] = static_cast<uint8_t>(i % 3 == 0);
        state.ResumeTiming();
        createClassFromSelection(set);
        clearClassOfSelection(set);
    }
    set.labels.assign(set.fibers.size(), -1);
    set.classCount = 0;
}
BENCHMARK(BM_CreateClass)->Unit(benchmark::kMillisecond);

// What "Save DTI" does for a .tck: the shown fibers, with their source's
// rows, written out.
void BM_SaveShownAsTck(benchmark::State& state) {
    const FiberSet& set = workspace().leftSet;
    const std::string path = "/tmp/vardel_bench_whole_brain_save.tck";
    for (auto _ : state) {
        std::vector<std::string> dropped;
        if (!writeFibersAsTractogram(path, set, set.shownFiberIndices(), dropped).ok())
            state.SkipWithError("writing failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveShownAsTck)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
