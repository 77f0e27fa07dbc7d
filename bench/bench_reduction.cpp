// The reduction of a whole-brain tractogram: 1,000,000 generated
// streamlines of 30 points (VARDEL_BENCH_STREAMLINES sets another count;
// 100 bundles and 30 % stray curves, data/whole_brain_phantom.h), grouped
// by our QuickBundles beside DIPY's QuickBundlesX (thresholds 40, 30, 20 and
// 10 mm, 12 points) on the same streamlines in the same run
// (bench/quickbundles_reference.py). Ours runs flat (exact QuickBundles at
// 10 mm: DIPY's own flat QuickBundles takes some 9 minutes for 100,000 of
// these streamlines, so QuickBundlesX is the reference) and as the same
// tree of thresholds as DIPY's. Reported: wall and CPU times and their
// ratios to DIPY's (the machine may be shared: CPU time says more about the
// work), the group counts, and the share of streamlines whose group is
// exactly one of DIPY's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/quick_bundles.h"
#include "analysis/streamline_resampling.h"
#include "common/progress.h"
#include "data/whole_brain_phantom.h"

namespace {

using namespace vardel;

constexpr int kPoints = 30;
constexpr float kThreshold = 10.0f;
const std::vector<float> kCoarser{40.0f, 30.0f, 20.0f};

int streamlineCount() {
    const char* n = std::getenv("VARDEL_BENCH_STREAMLINES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1000000;
}

const WholeBrainPhantom& phantom() {
    static const WholeBrainPhantom p = [] {
        WholeBrainPhantomOptions o;
        o.streamlines = streamlineCount();
        o.points = kPoints;
        o.bundles = 100;
        o.strayFraction = 0.3;
        o.seed = 18;
        WholeBrainPhantom made;
        if (!makeWholeBrainPhantom(o, made)) std::abort();
        return made;
    }();
    return p;
}

struct Seconds {
    double wall = 0.0, cpu = 0.0;
};

Seconds secondsOf(const auto& call) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startCpu = std::clock();
    call();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC};
}

struct DipyRun {
    double ms = -1.0, cpuMs = -1.0;
    int clusters = -1;
    std::vector<int32_t> labels;
};

// Writes the streamlines once, runs the reference and reads its labels.
DipyRun runDipy(const std::string& mode, const std::string& thresholds) {
    DipyRun run;
    const std::string in = "/tmp/vardel_bench_reduction_fibers.bin";
    const std::string out = "/tmp/vardel_bench_reduction_labels.i32";
    const Tractogram& t = phantom().tractogram;
    const int n = static_cast<int>(t.streamlineCount());
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        const int header[2] = {n, kPoints};
        std::fwrite(header, sizeof(int), 2, f);
        std::fwrite(t.positions.data(), sizeof(float), t.positions.size(), f);
        std::fclose(f);
    } else {
        return run;
    }
    const std::string command = "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/quickbundles_reference.py " + mode +
                                " " + in + " " + out + " " + thresholds + " 12 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) return run;
    std::istringstream(line) >> run.ms >> run.cpuMs >> run.clusters;
    run.labels.resize(static_cast<size_t>(n));
    if (FILE* r = std::fopen(out.c_str(), "rb")) {
        if (std::fread(run.labels.data(), sizeof(int32_t), run.labels.size(), r) != run.labels.size())
            run.labels.clear();
        std::fclose(r);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return run;
}

// Share of streamlines whose group holds exactly the streamlines of their
// group in `theirs`.
double sharedGroups(const std::vector<int32_t>& ours, const std::vector<int32_t>& theirs) {
    if (ours.size() != theirs.size() || ours.empty()) return -1.0;
    std::unordered_map<int32_t, int32_t> partner, oursSize, theirSize;
    std::unordered_map<int32_t, bool> clean;
    for (size_t i = 0; i < ours.size(); ++i) {
        ++oursSize[ours[i]];
        ++theirSize[theirs[i]];
        const auto [it, fresh] = partner.emplace(ours[i], theirs[i]);
        if (fresh) clean[ours[i]] = true;
        else if (it->second != theirs[i]) clean[ours[i]] = false;
    }
    size_t same = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (clean[ours[i]] && oursSize[ours[i]] == theirSize[theirs[i]]) ++same;
    return static_cast<double>(same) / static_cast<double>(ours.size());
}

const ResampledStreamlines& resampled() {
    static const ResampledStreamlines r = [] {
        ResampledStreamlines out;
        NoProgress progress;
        resampleStreamlines(streamlinePointsOf(phantom().tractogram), kDefaultResampledPoints, out, progress);
        return out;
    }();
    return r;
}

void BM_Resample(benchmark::State& state) {
    const StreamlinePoints points = streamlinePointsOf(phantom().tractogram);
    ResampledStreamlines out;
    NoProgress progress;
    for (auto _ : state) {
        resampleStreamlines(points, kDefaultResampledPoints, out, progress);
        benchmark::DoNotOptimize(out.xyz.data());
    }
    state.counters["streamlines"] = static_cast<double>(points.count());
}

// DIPY's QuickBundlesX, run once for both of ours.
const DipyRun& dipyTree() {
    static const DipyRun run = [] {
        std::string levels;
        for (const float t : kCoarser) levels += std::to_string(static_cast<int>(t)) + ",";
        return runDipy("qbx", levels + std::to_string(static_cast<int>(kThreshold)));
    }();
    return run;
}

void reduce(benchmark::State& state, const std::vector<float>& coarser) {
    const ResampledStreamlines& r = resampled();
    QuickBundlesOptions options;
    options.threshold = kThreshold;
    options.coarserThresholds = coarser;
    StreamlineGroups groups;
    NoProgress progress;
    Seconds total;
    for (auto _ : state) {
        const Seconds s = secondsOf([&] {
            if (!quickBundles(r, options, progress, groups).ok()) std::abort();
        });
        total.wall += s.wall;
        total.cpu += s.cpu;
        benchmark::DoNotOptimize(groups.members.data());
    }
    const double ms = total.wall / static_cast<double>(state.iterations()) * 1000.0;
    const double cpuMs = total.cpu / static_cast<double>(state.iterations()) * 1000.0;
    state.counters["groups"] = groups.groupCount();
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = cpuMs;
    const DipyRun& dipy = dipyTree();
    state.counters["dipy_qbx_ms"] = dipy.ms;
    state.counters["dipy_qbx_cpu_ms"] = dipy.cpuMs;
    state.counters["dipy_qbx_groups"] = dipy.clusters;
    state.counters["dipy_qbx_ms_over_ours"] = dipy.ms > 0 ? dipy.ms / ms : -1.0;
    state.counters["dipy_qbx_cpu_over_ours"] = dipy.cpuMs > 0 ? dipy.cpuMs / cpuMs : -1.0;
    state.counters["shared_with_dipy_qbx"] = sharedGroups(groups.groupOf, dipy.labels);
}

// Plain QuickBundles at the finest threshold (exact: the grid only skips
// groups that could not be joined).
void BM_QuickBundlesFlat(benchmark::State& state) { reduce(state, {}); }
// The tree DIPY's QuickBundlesX builds, thresholds 40, 30, 20, 10 mm.
void BM_QuickBundlesTree(benchmark::State& state) { reduce(state, kCoarser); }

}  // namespace

BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QuickBundlesFlat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QuickBundlesTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
