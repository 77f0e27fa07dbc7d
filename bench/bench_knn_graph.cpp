// Propagation and single linkage on the k-nearest-neighbour graph beside
// the same analyses on the full distance matrix, where that fits:
// 6,000 fibers of 30 points (data/whole_brain_phantom.h; 100 bundles, 30 %
// stray curves; VARDEL_BENCH_DENSE_FIBERS sets another count), one seed per
// bundle. Reported: the time of each path (distances, then the analysis),
// the share of fibers the graph labels as the matrix does, and the share of
// bundle fibers given their own bundle. Then the graph alone on a whole
// brain, 1,000,000 streamlines (VARDEL_BENCH_STREAMLINES), where the
// matrix's tables (16 TB) cannot be made: its time and, from
// /proc/self/status, the process's peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/knn_graph.h"
#include "analysis/label_propagation.h"
#include "analysis/single_linkage.h"
#include "common/progress.h"
#include "data/tractogram_fibers.h"
#include "data/whole_brain_phantom.h"

namespace {

using namespace vardel;

// Returns the variable's value only when atoi reads it as a positive integer; unset, "0", "-5" or
// text all give `fallback`.
int envCount(const char* name, int fallback) {
    const char* n = std::getenv(name);
    return n && std::atoi(n) > 0 ? std::atoi(n) : fallback;
}

// One phantom as the analyses see it. `bundleOf` and `seeds` run parallel to the fibers of `set`;
// a negative `bundleOf` entry marks a fiber outside every bundle.
struct Loaded {
    FiberSet set;
    std::vector<int32_t> bundleOf;
    std::vector<int32_t> seeds;
    int bundles = 0;
};

// The phantom loaded as a tractogram without tensors is.
Loaded* load(int streamlines) {
    // Kept on the heap and reached through the static pointers in dense() and
    // BM_NeighbourGraphWholeBrain, so each phantom is built once per process.
    auto* l = new Loaded;
    WholeBrainPhantomOptions o;
    o.streamlines = streamlines;
    o.bundles = 100;
    o.seed = 18;
    WholeBrainPhantom p;
    // A failed build ends the process instead of skipping the benchmark.
    if (!makeWholeBrainPhantom(o, p)) std::abort();
    l->bundleOf = p.bundleOf;
    l->bundles = p.bundleCount;
    NoProgress progress;
    TractogramFibers built;
    if (!fibersFromTractogram(std::move(p.tractogram), nullptr, progress, built).ok()) std::abort();
    installTractogramFibers(l->set, std::move(built), {});
    // One seed per bundle: the first fiber of each bundle, in fiber order, carries its bundle id
    // and every other fiber -1, left for propagation to fill. For example, bundleOf {2, -1, 2, 0}
    // gives seeds {2, -1, -1, 0}.
    l->seeds.assign(l->bundleOf.size(), -1);
    // Indexed by bundle id, so every id in bundleOf must lie below bundleCount.
    std::vector<uint8_t> seeded(static_cast<size_t>(l->bundles), 0);
    for (size_t i = 0; i < l->bundleOf.size(); ++i) {
        const int32_t b = l->bundleOf[i];
        if (b >= 0 && !seeded[static_cast<size_t>(b)]) {
            seeded[static_cast<size_t>(b)] = 1;
            l->seeds[i] = b;
        }
    }
    return l;
}

Loaded& dense() {
    // Built on the first call and shared by BM_DenseMatrix and BM_NeighbourGraph, so both compare
    // the same fibers.
    static Loaded* l = load(envCount("VARDEL_BENCH_DENSE_FIBERS", 6000));
    return *l;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only fibers with a bundle count; if none has one, the result is 0/0, which is NaN.
double bundleAccuracy(const Loaded& l, const std::vector<int32_t>& labels) {
    double right = 0.0, total = 0.0;
    for (size_t i = 0; i < labels.size(); ++i)
        if (l.bundleOf[i] >= 0) {
            right += labels[i] == l.bundleOf[i];
            total += 1.0;
        }
    return right / total;
}

// Compares labels value by value, which is meaningful here because both label vectors start from
// the same seeds and so share bundle ids.
double agreement(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    return static_cast<double>(same) / static_cast<double>(a.size());
}

// Share of fiber pairs (on a sample) that both partitions put together or
// both apart: the Rand index, which ignores how clusters are numbered.
double randIndex(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t same = 0, total = 0;
    for (size_t i = 0; i < a.size(); i += 7)
        for (size_t j = i + 1; j < a.size(); j += 5) {
            // A pair agrees when both partitions put it together, or both keep it apart.
            same += (a[i] == a[j]) == (b[i] == b[j]);
            ++total;
        }
    return static_cast<double>(same) / static_cast<double>(total);
}

struct DenseRun {
    double tableSeconds = 0.0, propagationSeconds = 0.0, linkageSeconds = 0.0;
    std::vector<int32_t> propagated, linked;
};

// Computed once inside the static initialiser with its own clocks, then shared as the reference
// for every graph run.
const DenseRun& denseRun() {
    static const DenseRun run = [] {
        DenseRun r;
        FiberSet& set = dense().set;
        NoProgress progress;
        auto start = std::chrono::steady_clock::now();
        // Fills set.combinedDistances, which the propagation and linkage steps below read, so it
        // must come first.
        if (!computeDistanceMatrix(set, DistanceMean, 0.0f, 0.0f, progress).ok()) std::abort();
        r.tableSeconds = secondsSince(start);
        // A copy of the seeds, because propagateLabels overwrites its vector in place.
        r.propagated = dense().seeds;
        start = std::chrono::steady_clock::now();
        propagateLabels(r.propagated, *set.combinedDistances);
        r.propagationSeconds = secondsSince(start);
        std::vector<int32_t> table;
        start = std::chrono::steady_clock::now();
        if (!buildLinkageTable(*set.combinedDistances, set.fiberCount(), table, progress)) std::abort();
        r.linkageSeconds = secondsSince(start);
        const int n = set.fiberCount(), level = dense().bundles;
        // The table holds n rows of n labels each, and this copies row n-1-level. For example, n =
        // 6000 and level = 100 give row 5899, elements 35,394,000 up to 35,399,999, which are
        // compared with linkageLevelLabels at the same level.
        r.linked.assign(table.begin() + static_cast<std::ptrdiff_t>(n - 1 - level) * n,
                        table.begin() + static_cast<std::ptrdiff_t>(n - level) * n);
        return r;
    }();
    return run;
}

void BM_DenseMatrix(benchmark::State& state) {
    // The loop only touches the cached result. The real work runs on the first call, so the
    // reported times come from the counters below, not from the framework.
    for (auto _ : state) benchmark::DoNotOptimize(denseRun().propagated.data());
    const DenseRun& r = denseRun();
    state.counters["fibers"] = dense().set.fiberCount();
    state.counters["table_s"] = r.tableSeconds;
    state.counters["propagation_s"] = r.propagationSeconds;
    state.counters["linkage_s"] = r.linkageSeconds;
    state.counters["bundle_accuracy"] = bundleAccuracy(dense(), r.propagated);
}

void BM_NeighbourGraph(benchmark::State& state) {
    const DenseRun& reference = denseRun();
    const FiberSet& set = dense().set;
    KnnGraphOptions o;
    o.neighbours = static_cast<int>(state.range(0));
    FiberGraph graph;
    double graphSeconds = 0.0, propagationSeconds = 0.0, linkageSeconds = 0.0;
    std::vector<int32_t> labels, linked;
    // Every iteration rebuilds the graph from scratch, and the counters keep the last iteration's
    // times; the registration runs one iteration.
    for (auto _ : state) {
        NoProgress progress;
        auto start = std::chrono::steady_clock::now();
        if (!buildKnnGraph(set, o, progress, graph).ok()) std::abort();
        graphSeconds = secondsSince(start);
        labels = dense().seeds;
        start = std::chrono::steady_clock::now();
        propagateLabels(labels, graph);
        propagationSeconds = secondsSince(start);
        LinkageMerges merges;
        start = std::chrono::steady_clock::now();
        if (!buildLinkageMerges(graph, merges, progress)) std::abort();
        linkageSeconds = secondsSince(start);
        linked = linkageLevelLabels(merges, dense().bundles);
    }
    state.counters["fibers"] = set.fiberCount();
    state.counters["edges"] = static_cast<double>(graph.edgeEntries() / 2);
    state.counters["graph_s"] = graphSeconds;
    state.counters["propagation_s"] = propagationSeconds;
    state.counters["linkage_s"] = linkageSeconds;
    // Distances plus propagation on each side, leaving linkage out of both. A value below 1 means
    // the graph path was faster.
    state.counters["graph_over_table_time"] = (graphSeconds + propagationSeconds) /
                                              (reference.tableSeconds + reference.propagationSeconds);
    state.counters["labels_as_dense"] = agreement(labels, reference.propagated);
    state.counters["bundle_accuracy"] = bundleAccuracy(dense(), labels);
    // Uses the Rand index rather than agreement, because the two linkages number their clusters
    // independently.
    state.counters["linkage_rand_vs_dense"] = randIndex(linked, reference.linked);
}

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    // Without the line (no /proc), peak_MB comes out as about -0.001.
    return -1;
}

void BM_NeighbourGraphWholeBrain(benchmark::State& state) {
    // Loaded once on the first run, untimed. Its memory, and that of the dense phantom if the
    // earlier benchmarks ran in the same process, counts in the peak.
    static Loaded* l = load(envCount("VARDEL_BENCH_STREAMLINES", 1000000));
    // Default options here, whereas BM_NeighbourGraph sets the neighbour count from its argument.
    KnnGraphOptions o;
    FiberGraph graph;
    double graphSeconds = 0.0, propagationSeconds = 0.0, linkageSeconds = 0.0;
    std::vector<int32_t> labels;
    for (auto _ : state) {
        NoProgress progress;
        auto start = std::chrono::steady_clock::now();
        if (!buildKnnGraph(l->set, o, progress, graph).ok()) std::abort();
        graphSeconds = secondsSince(start);
        labels = l->seeds;
        start = std::chrono::steady_clock::now();
        propagateLabels(labels, graph);
        propagationSeconds = secondsSince(start);
        LinkageMerges merges;
        start = std::chrono::steady_clock::now();
        if (!buildLinkageMerges(graph, merges, progress)) std::abort();
        linkageSeconds = secondsSince(start);
    }
    state.counters["fibers"] = l->set.fiberCount();
    state.counters["edges"] = static_cast<double>(graph.edgeEntries() / 2);
    state.counters["graph_s"] = graphSeconds;
    state.counters["propagation_s"] = propagationSeconds;
    state.counters["linkage_s"] = linkageSeconds;
    state.counters["bundle_accuracy"] = bundleAccuracy(*l, labels);
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

}  // namespace

// One iteration in wall time each, since the interesting figures are the custom counters rather
// than the framework's per-iteration time.
BENCHMARK(BM_DenseMatrix)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NeighbourGraph)->Arg(12)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NeighbourGraphWholeBrain)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
