// The atlas transfer on whole-brain-like data: generated bundles (the
// whole-brain phantom) split into an atlas and a target of other fibers of
// the same bundles, the target with stray curves (30 % of it) and mirrored
// copies of its two most lateral bundles, neither of which is in the atlas.
// - Rejection: the transfer with and without a rejection distance, on the
//   full table and on the nearest-prototype path, beside DIPY's RecoBundles
//   on the same files (bench/atlas_reference.py, without its whole-brain
//   SLR: the sets already share one space). Accuracy is the fraction of
//   target fibers given their own bundle, where a fiber of no bundle is
//   right when left unlabelled. Each time is the mean of five runs: a
//   single run of either side varies by a fifth on a shared machine.
// - Scale: a 3,000-fiber atlas of 60 bundles transferred to a large target
//   (VARDEL_BENCH_TARGET fibers, default 100,000, 30 points each) with
//   rejection: time and peak memory, beside RecoBundles on the same pair.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "atlas_reference_run.h"
#include "atlas/transfer.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/whole_brain_phantom.h"
#include "io/data_files.h"
#include "io/tck_file.h"

namespace {

using namespace vardel;

const std::string kDir = "/tmp/vardel_bench_atlas_rejection_";

struct Pair {
    FiberSet atlas, target;
    std::vector<int32_t> truth;  // per target fiber; -1: in no atlas bundle
    std::string atlasTck, atlasRes, targetTck, truthRes;
};

Tractogram tractogramOf(const std::vector<std::vector<float>>& lines) {
    Tractogram t;
    t.offsets.push_back(0);
    for (const auto& l : lines) {
        t.positions.insert(t.positions.end(), l.begin(), l.end());
        t.offsets.push_back(t.offsets.back() + l.size() / 3);
    }
    return t;
}

FiberSet setOf(const std::vector<std::vector<float>>& lines) {
    FiberSet set;
    set.fibers.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<Vec3> points(lines[i].size() / 3);
        for (size_t k = 0; k < points.size(); ++k) points[k] = {lines[i][3 * k], lines[i][3 * k + 1], lines[i][3 * k + 2]};
        set.fibers[i].setPoints(points);
    }
    set.resetFiberFlags();
    set.rebuildVertexArrays();
    return set;
}

// Every `atlasEvery`-th fiber of a bundle (up to `atlasLimit` in all) goes
// to the atlas, the others and the strays to the target; the target's
// fibers of the `mirrored` most lateral bundles are copied mirrored in x.
Pair makePair(const std::string& name, const WholeBrainPhantomOptions& options, int atlasEvery, int atlasLimit,
              int mirrored) {
    WholeBrainPhantom phantom;
    makeWholeBrainPhantom(options, phantom);
    const Tractogram& t = phantom.tractogram;
    std::vector<std::vector<float>> atlasLines, targetLines;
    std::vector<int32_t> atlasLabels, truth;
    std::vector<int> seen(static_cast<size_t>(phantom.bundleCount), 0);
    std::vector<double> meanX(static_cast<size_t>(phantom.bundleCount), 0.0), points(meanX.size(), 0.0);
    for (size_t i = 0; i < t.streamlineCount(); ++i) {
        std::vector<float> line(t.positions.begin() + static_cast<long>(3 * t.offsets[i]),
                                t.positions.begin() + static_cast<long>(3 * t.offsets[i + 1]));
        const int32_t b = phantom.bundleOf[i];
        if (b >= 0) {
            for (size_t k = 0; k < line.size(); k += 3) meanX[static_cast<size_t>(b)] += line[k];
            points[static_cast<size_t>(b)] += static_cast<double>(line.size() / 3);
        }
        if (b >= 0 && seen[static_cast<size_t>(b)]++ % atlasEvery == 0 &&
            static_cast<int>(atlasLines.size()) < atlasLimit) {
            atlasLines.push_back(std::move(line));
            atlasLabels.push_back(b);
        } else {
            targetLines.push_back(std::move(line));
            truth.push_back(b);
        }
    }
    std::vector<int> lateral(meanX.size());
    for (size_t b = 0; b < lateral.size(); ++b) lateral[b] = static_cast<int>(b);
    std::sort(lateral.begin(), lateral.end(), [&](int a, int b) {
        return std::abs(meanX[static_cast<size_t>(a)] / points[static_cast<size_t>(a)]) >
               std::abs(meanX[static_cast<size_t>(b)] / points[static_cast<size_t>(b)]);
    });
    lateral.resize(static_cast<size_t>(std::min<int>(mirrored, static_cast<int>(lateral.size()))));
    const size_t before = targetLines.size();
    for (size_t i = 0; i < before; ++i)
        if (std::find(lateral.begin(), lateral.end(), truth[i]) != lateral.end()) {
            std::vector<float> line = targetLines[i];
            for (size_t k = 0; k < line.size(); k += 3) line[k] = -line[k];
            targetLines.push_back(std::move(line));
            truth.push_back(-1);
        }

    Pair p;
    p.atlas = setOf(atlasLines);
    p.atlas.labels = atlasLabels;
    p.atlas.classCount = phantom.bundleCount;
    p.target = setOf(targetLines);
    p.truth = truth;
    p.atlasTck = kDir + name + "_atlas.tck";
    p.atlasRes = kDir + name + "_atlas.res";
    p.targetTck = kDir + name + "_target.tck";
    p.truthRes = kDir + name + "_truth.res";
    if (!writeTckFile(p.atlasTck, tractogramOf(atlasLines)).ok() ||
        !writeTckFile(p.targetTck, tractogramOf(targetLines)).ok() ||
        !writeResultFile(p.atlasRes, atlasLabels, phantom.bundleCount).ok() ||
        !writeResultFile(p.truthRes, truth, phantom.bundleCount).ok())
        std::fprintf(stderr, "cannot write the pair %s\n", name.c_str());
    return p;
}

// 20 bundles; the atlas a third of their fibers; strays 30 % of the target.
const Pair& rejectionPair() {
    static const Pair p = [] {
        WholeBrainPhantomOptions o;
        o.streamlines = 4000;
        o.points = 30;
        o.bundles = 20;
        o.strayFraction = 0.222;  // 30 % of the target once a third of the bundles' fibers went to the atlas
        o.seed = 5;
        return makePair("small", o, 3, 1 << 30, 2);
    }();
    return p;
}

int targetSize() {
    const char* n = std::getenv("VARDEL_BENCH_TARGET");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// 60 bundles; a 3,000-fiber atlas; the target all the rest.
const Pair& largePair() {
    static const Pair p = [] {
        WholeBrainPhantomOptions o;
        o.streamlines = targetSize() + 3000;
        o.points = 30;
        o.bundles = 60;
        o.strayFraction = 0.3;
        o.seed = 9;
        const int every = std::max(1, static_cast<int>((1.0 - o.strayFraction) * o.streamlines / 3000));
        return makePair("large", o, every, 3000, 2);
    }();
    return p;
}

double accuracy(const std::vector<int32_t>& labels, const std::vector<int32_t>& truth) {
    size_t right = 0;
    for (size_t i = 0; i < truth.size(); ++i) right += labels[i] == truth[i];
    return static_cast<double>(right) / static_cast<double>(truth.size());
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void transfer(benchmark::State& state, const Pair& p, std::optional<float> reject, std::optional<int> denseUpTo) {
    FiberSet left;
    AtlasTransferReport report;
    for (auto _ : state) {
        state.PauseTiming();
        left = p.target;
        FiberSet right = p.atlas;
        state.ResumeTiming();
        NoProgress quiet;
        AtlasTransferOptions options;
        options.rejectBeyond = reject;
        options.denseUpTo = denseUpTo;
        report = classifyFromAtlas(left, right, quiet, options);
    }
    if (!report.outcome.ok()) state.SkipWithError(report.outcome.message.c_str());
    state.counters["target"] = p.target.fiberCount();
    state.counters["prototypes"] = report.prototypeCount;
    state.counters["rejected"] = report.rejected;
    state.counters["accuracy"] = accuracy(left.labels, p.truth);
    state.counters["peak_MB"] = peakMegabytes();
}

// range(0): rejection distance in mm (0: none); range(1): 1 for the
// nearest-prototype path, 0 for the full table.
void BM_TransferRejection(benchmark::State& state) {
    const std::optional<float> reject =
        state.range(0) > 0 ? std::optional<float>(static_cast<float>(state.range(0))) : std::nullopt;
    transfer(state, rejectionPair(), reject, state.range(1) ? 0 : 1 << 30);
}
BENCHMARK(BM_TransferRejection)
    ->ArgNames({"reject_mm", "nearest"})
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({6, 0})
    ->Args({8, 0})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Args({6, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// RecoBundles on the same files; its own wall time is the iteration time.
void recoBundles(benchmark::State& state, const Pair& p) {
    bench::runRecoBundles(state, p.atlasTck + " " + p.atlasRes + " " + p.targetTck + " " + p.truthRes + " --no-slr");
    state.counters["target"] = p.target.fiberCount();
}

void BM_RecoBundlesRejection(benchmark::State& state) { recoBundles(state, rejectionPair()); }
BENCHMARK(BM_RecoBundlesRejection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The 3,000-fiber atlas on the large target, rejection at range(0) mm; the
// (N + P)^2 table does not fit, so every fiber meets the prototypes only.
void BM_TransferLargeTarget(benchmark::State& state) {
    transfer(state, largePair(), static_cast<float>(state.range(0)), std::nullopt);
}
BENCHMARK(BM_TransferLargeTarget)->ArgNames({"reject_mm"})->Arg(6)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RecoBundlesLargeTarget(benchmark::State& state) { recoBundles(state, largePair()); }
BENCHMARK(BM_RecoBundlesLargeTarget)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
