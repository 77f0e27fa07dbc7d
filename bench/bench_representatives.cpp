// Embedding and k-means of a whole-brain tractogram on group
// representatives: 200,000 generated streamlines of 30 points
// (VARDEL_BENCH_STREAMLINES sets another count; 100 bundles and 30 % stray
// curves, data/whole_brain_phantom.h), loaded as a tractogram without
// tensors is. One run of the whole course a user takes above the size
// limit: grouping (QuickBundles at 15 mm), the representatives' distance
// tables, their classical scaling spread to every fiber, and k-means
// (k = 20) spread to every fiber. Beside it in the same run: the grouping
// alone, and DIPY's QuickBundlesX (thresholds 40, 30, 20, 15 mm, 12 points;
// bench/quickbundles_reference.py) on the same streamlines. Reported:
// wall and CPU times of each step, the ratio of the whole course to the
// grouping alone and to DIPY's clustering, and the peak resident memory
// of the course (the process's high-water mark, reset before it) beside
// that of the DIPY process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/representatives.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/tractogram_fibers.h"
#include "data/whole_brain_phantom.h"

namespace {

using namespace vardel;

constexpr int kPoints = 30;
constexpr float kThreshold = kDefaultRepresentativeThreshold;
constexpr int kClusters = 20;

int streamlineCount() {
    const char* n = std::getenv("VARDEL_BENCH_STREAMLINES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}

constexpr const char* kReferenceInput = "/tmp/vardel_bench_representatives_fibers.bin";

struct Loaded {
    FiberSet set;
};

// The streamlines as the reference reads them; written once at load, so
// that their copy does not stay in this process's memory.
void writeReferenceInput(const Tractogram& t) {
    if (FILE* f = std::fopen(kReferenceInput, "wb")) {
        const int header[2] = {static_cast<int>(t.streamlineCount()), kPoints};
        std::fwrite(header, sizeof(int), 2, f);
        std::fwrite(t.positions.data(), sizeof(float), t.positions.size(), f);
        std::fclose(f);
    }
}

Loaded& loaded() {
    static Loaded* l = [] {
        auto* out = new Loaded;
        WholeBrainPhantomOptions o;
        o.streamlines = streamlineCount();
        o.points = kPoints;
        o.bundles = 100;
        o.strayFraction = 0.3;
        o.seed = 18;
        WholeBrainPhantom p;
        if (!makeWholeBrainPhantom(o, p)) std::abort();
        writeReferenceInput(p.tractogram);
        NoProgress progress;
        TractogramFibers built;
        if (!fibersFromTractogram(std::move(p.tractogram), nullptr, progress, built).ok()) std::abort();
        installTractogramFibers(out->set, std::move(built), {});
        return out;
    }();
    return *l;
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

// VmHWM of this process in MB; writing 5 to clear_refs resets it.
double peakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1.0;
}
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct DipyRun {
    double ms = -1.0, cpuMs = -1.0, peakMb = -1.0;
    int clusters = -1;
};

// DIPY's QuickBundlesX on the same streamlines, in a process of its own
// whose peak resident memory /usr/bin/time measures.
DipyRun runDipy() {
    DipyRun run;
    const std::string in = kReferenceInput;
    const std::string out = "/tmp/vardel_bench_representatives_labels.i32";
    const std::string memory = "/tmp/vardel_bench_representatives_memory.txt";
    const std::string command = "/usr/bin/time -f %M -o " + memory + " /usr/bin/python3 " VARDEL_SOURCE_DIR
                                "/bench/quickbundles_reference.py qbx " + in + " " + out + " 40,30,20,15 12 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) == 0 && read) {
        std::istringstream(line) >> run.ms >> run.cpuMs >> run.clusters;
        std::ifstream kb(memory);
        double value = -1.0;
        if (kb >> value) run.peakMb = value / 1024.0;
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(memory.c_str());
    return run;
}

void BM_EmbeddingAndKMeansOnRepresentatives(benchmark::State& state) {
    FiberSet& set = loaded().set;
    NoProgress progress;
    Seconds grouping, tables, embedding, kmeans, total;
    int representatives = 0;
    double peakMb = -1.0;
    for (auto _ : state) {
        set.embedding.clear();
        resetPeakResident();
        RepresentativeAnalysis reps;
        grouping = secondsOf([&] {
            if (!groupRepresentatives(set, kThreshold, progress, reps).ok()) std::abort();
        });
        tables = secondsOf([&] {
            if (!computeDistanceMatrix(reps, DistanceMean, 0.0f, 0.0f, progress).ok()) std::abort();
        });
        int ms = 0;
        embedding = secondsOf([&] {
            if (!createEmbedding(set, reps, 1, ms, progress).ok()) std::abort();
        });
        kmeans = secondsOf([&] {
            if (!clusterKMeans(set, reps, kClusters, 1).ok()) std::abort();
        });
        peakMb = peakResidentMb();
        representatives = reps.representativeCount();
        total = {grouping.wall + tables.wall + embedding.wall + kmeans.wall,
                 grouping.cpu + tables.cpu + embedding.cpu + kmeans.cpu};
        benchmark::DoNotOptimize(set.labels.data());
    }
    state.counters["fibers"] = set.fiberCount();
    state.counters["representatives"] = representatives;
    state.counters["grouping_ms"] = grouping.wall * 1000.0;
    state.counters["tables_ms"] = tables.wall * 1000.0;
    state.counters["embedding_ms"] = embedding.wall * 1000.0;
    state.counters["kmeans_ms"] = kmeans.wall * 1000.0;
    state.counters["total_ms"] = total.wall * 1000.0;
    state.counters["total_cpu_ms"] = total.cpu * 1000.0;
    state.counters["total_over_grouping"] = total.wall / grouping.wall;
    state.counters["peak_mb"] = peakMb;
    const DipyRun dipy = runDipy();
    state.counters["dipy_qbx_ms"] = dipy.ms;
    state.counters["dipy_qbx_clusters"] = dipy.clusters;
    state.counters["dipy_qbx_peak_mb"] = dipy.peakMb;
    state.counters["total_over_dipy_qbx"] = dipy.ms > 0 ? total.wall * 1000.0 / dipy.ms : -1.0;
    state.counters["peak_over_dipy_qbx"] = dipy.peakMb > 0 ? peakMb / dipy.peakMb : -1.0;
}

}  // namespace

BENCHMARK(BM_EmbeddingAndKMeansOnRepresentatives)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
