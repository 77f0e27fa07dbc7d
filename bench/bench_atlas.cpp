// The atlas transfer on the grid phantom (nine alike bundles 10 mm apart;
// the target moved by a rotation of a few degrees, scales of 5-8 % and a
// shift of 8 mm): the transfer on every core beside the plain double loop
// of meanClosestPointDistance on one thread, the automatic alignment, and
// DIPY's RecoBundles on the same pair (bench/atlas_reference.py). Each
// reports the fraction of target fibers given their own bundle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "atlas_reference_run.h"
#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "atlas/prototypes.h"
#include "atlas/streamline_registration.h"
#include "atlas/transfer.h"
#include "common/progress.h"
#include "data/dti_reader.h"
#include "data/phantom.h"
#include "io/data_files.h"

namespace {

using namespace vardel;

constexpr int kAtlasFibers = 1000;
constexpr int kTargetFibers = 5000;
const std::string kDir = "/tmp/vardel_bench_atlas_";

std::string writeLabelled(const std::string& name, PhantomOptions options) {
    const std::string data = kDir + name + ".data";
    if (!writePhantomFile(data, options).ok()) std::fprintf(stderr, "cannot write %s\n", data.c_str());
    FiberSet labels;
    labels.fibers.resize(static_cast<size_t>(options.fibers));
    for (int i = 0; i < options.fibers; ++i) labels.labels.push_back(phantomBundleOf(options.layout, i));
    labels.classCount = phantomBundleCount(options.layout);
    writeResultFile(kDir + name + ".res", labels);
    return data;
}

PhantomOptions gridOptions(int fibers, uint32_t seed) {
    PhantomOptions o;
    o.fibers = fibers;
    o.seed = seed;
    o.layout = PhantomLayout::Grid;
    return o;
}

// The atlas as a configuration file would bring it: fibers, its Mean table,
// its bundles as classes; then aligned onto the target.
struct Pair {
    FiberSet atlas;        // as read
    FiberSet alignedAtlas; // moved onto the target by the automatic alignment
    FiberSet target;       // kTargetFibers fibers; a run takes the first N
    RegistrationResult alignment;
};

const Pair& pair() {
    static const Pair p = [] {
        Pair q;
        const std::string atlasPath = writeLabelled("atlas", gridOptions(kAtlasFibers, 1));
        PhantomOptions moved = gridOptions(kTargetFibers, 2);
        moved.rotateDegrees = {4.0, -3.0, 6.0};
        moved.scale = {1.08, 0.95, 1.05};
        moved.shift = {6.0, -4.0, 3.0};
        const std::string targetPath = writeLabelled("target", moved);
        PhantomOptions small = moved;
        small.fibers = 2000;
        writeLabelled("target2000", small);
        loadDtiFile(q.atlas, atlasPath);
        readResultFile(kDir + "atlas.res", q.atlas);
        NoProgress quiet;
        computeDistanceMatrix(q.atlas, DistanceMean, 0.0f, 0.0f, quiet);
        loadDtiFile(q.target, targetPath);
        q.alignedAtlas = q.atlas;
        q.alignment = autoAlignAtlas(q.target, q.alignedAtlas, quiet);
        return q;
    }();
    return p;
}

FiberSet firstFibers(const FiberSet& set, int n) {
    FiberSet part;
    part.fibers.assign(set.fibers.begin(), set.fibers.begin() + n);
    part.resetFiberFlags();
    part.rebuildVertexArrays();
    return part;
}

double accuracy(const FiberSet& set) {
    int right = 0;
    for (int i = 0; i < set.fiberCount(); ++i)
        right += set.labels[static_cast<size_t>(i)] == phantomBundleOf(PhantomLayout::Grid, i);
    return static_cast<double>(right) / set.fiberCount();
}

void BM_AutoAlign(benchmark::State& state) {
    const Pair& p = pair();
    const FiberSet target = firstFibers(p.target, static_cast<int>(state.range(0)));
    RegistrationResult r;
    for (auto _ : state) {
        FiberSet atlas = p.atlas;
        NoProgress quiet;
        r = autoAlignAtlas(target, atlas, quiet);
    }
    state.counters["before_mm"] = r.initialDistance;
    state.counters["after_mm"] = r.finalDistance;
    state.counters["evaluations"] = r.evaluations;
}
BENCHMARK(BM_AutoAlign)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

// "Perform" as built: prototypes, the (N + P)^2 table by the fast kernel on
// every core, propagation. range(1): 1 with the aligned atlas, 0 as it lies.
void BM_TransferFast(benchmark::State& state) {
    const Pair& p = pair();
    const FiberSet target = firstFibers(p.target, static_cast<int>(state.range(0)));
    const FiberSet& atlas = state.range(1) ? p.alignedAtlas : p.atlas;
    FiberSet left;
    AtlasTransferReport report;
    for (auto _ : state) {
        state.PauseTiming();
        left = target;
        FiberSet right = atlas;
        state.ResumeTiming();
        NoProgress quiet;
        report = classifyFromAtlas(left, right, quiet);
    }
    state.counters["prototypes"] = report.prototypeCount;
    state.counters["accuracy"] = accuracy(left);
}
BENCHMARK(BM_TransferFast)
    ->ArgNames({"left", "aligned"})
    ->Args({2000, 0})
    ->Args({500, 1})
    ->Args({2000, 1})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The transfer as first described: the union list, both directed mean
// closest-point distances of every pair by the plain double loop on the
// message thread, then the same propagation.
void BM_TransferPlainLoop(benchmark::State& state) {
    const Pair& p = pair();
    const FiberSet target = firstFibers(p.target, static_cast<int>(state.range(0)));
    const AtlasPrototypes prototypes = buildAtlasPrototypes(p.alignedAtlas);
    std::vector<int32_t> labels;
    for (auto _ : state) {
        std::vector<Fiber> both = target.fibers;
        for (int b : prototypes.fibers) both.push_back(p.alignedAtlas.fibers[static_cast<size_t>(b)]);
        const size_t n = both.size();
        std::vector<float> d(n * n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                d[i * n + j] = d[j * n + i] =
                    (meanClosestPointDistance(both[j], both[i]) + meanClosestPointDistance(both[i], both[j])) / 2.0f;
        labels.assign(n, -1);
        for (size_t k = 0; k < prototypes.classIds.size(); ++k) labels[target.fibers.size() + k] = prototypes.classIds[k];
        propagateLabels(labels, d);
        labels.resize(target.fibers.size());
    }
    FiberSet result = target;
    result.labels = labels;
    state.counters["prototypes"] = prototypes.count();
    state.counters["accuracy"] = accuracy(result);
}
BENCHMARK(BM_TransferPlainLoop)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// DIPY's RecoBundles on the same atlas and the first 2,000 target fibers,
// after DIPY's whole-brain SLR; its own wall time is the iteration time.
void BM_RecoBundles(benchmark::State& state) {
    pair();
    bench::runRecoBundles(state, kDir + "atlas.data " + kDir + "atlas.res " + kDir + "target2000.data " + kDir +
                                     "target2000.res");
}
BENCHMARK(BM_RecoBundles)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
