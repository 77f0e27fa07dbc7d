// Single linkage and label propagation on 5,000 fibers, each beside scipy on
// the same table (scipy's time is reported as a counter of the same run, and
// so is whether the two agree).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/label_propagation.h"
#include "analysis/single_linkage.h"
#include "common/progress.h"

namespace {

constexpr int kFibers = 5000;
constexpr int kLevel = 9;  // compared at ten clusters
constexpr int kSeeds = 50;

const std::vector<float>& randomTable() {
    static const std::vector<float> table = [] {
        std::mt19937 rng(5000);
        std::uniform_real_distribution<float> uniform(0.01f, 1.0f);
        std::vector<float> d(static_cast<size_t>(kFibers) * kFibers, 0.0f);
        for (int i = 0; i < kFibers; ++i)
            for (int j = i + 1; j < kFibers; ++j) d[size_t(i) * kFibers + j] = d[size_t(j) * kFibers + i] = uniform(rng);
        return d;
    }();
    return table;
}

std::string writeTable() {
    const std::string path = "/tmp/vardel_bench_classification_" + std::to_string(kFibers) + ".f32";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const auto& d = randomTable();
    std::fwrite(d.data(), sizeof(float), d.size(), f);
    std::fclose(f);
    return path;
}

struct ScipyResult {
    double ms = -1.0, cpuMs = -1.0;
    std::vector<long> values;
};

// Runs the reference script; ms stays -1 when python or scipy is missing.
ScipyResult runScipy(const std::string& arguments) {
    ScipyResult result;
    const std::string command =
        "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/scipy_reference.py " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string out;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pclose(pipe) != 0) return result;
    std::istringstream in(out);
    double ms = -1.0, cpuMs = -1.0;
    if (!(in >> ms >> cpuMs)) return result;
    for (long v; in >> v;) result.values.push_back(v);
    result.ms = ms;
    result.cpuMs = cpuMs;
    return result;
}

// 1 when both labellings make the same partition, whatever the ids.
double samePartition(const std::vector<int32_t>& ours, const std::vector<long>& theirs) {
    if (ours.size() != theirs.size()) return 0.0;
    std::map<int32_t, long> forward;
    std::map<long, int32_t> backward;
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto [f, fNew] = forward.emplace(ours[i], theirs[i]);
        const auto [b, bNew] = backward.emplace(theirs[i], ours[i]);
        if (f->second != theirs[i] || b->second != ours[i]) return 0.0;
    }
    return 1.0;
}

void BM_SingleLinkage(benchmark::State& state) {
    const auto& d = randomTable();
    std::vector<int32_t> table;
    vardel::NoProgress progress;
    for (auto _ : state) {
        std::vector<int32_t> fresh;
        vardel::buildLinkageTable(d, kFibers, fresh, progress);
        benchmark::DoNotOptimize(fresh.data());
        table.swap(fresh);
    }
    const std::string path = writeTable();
    const ScipyResult scipy = runScipy("linkage " + path + " " + std::to_string(kFibers) + " " + std::to_string(kLevel));
    std::remove(path.c_str());
    const std::vector<int32_t> row(table.begin() + size_t(kFibers - 1 - kLevel) * kFibers,
                                   table.begin() + size_t(kFibers - kLevel) * kFibers);
    state.counters["scipy_linkage_ms"] = scipy.ms;
    state.counters["scipy_linkage_cpu_ms"] = scipy.cpuMs;
    state.counters["same_clusters_as_scipy"] = samePartition(row, scipy.values);
}

void BM_PropagateLabels(benchmark::State& state) {
    const auto& d = randomTable();
    std::vector<int32_t> seeds(kFibers, -1);
    std::vector<int> seedIndices;
    for (int s = 0; s < kSeeds; ++s) {
        const int i = (s * 7919) % kFibers;
        seeds[i] = s % 5;
        seedIndices.push_back(i);
    }
    std::vector<int32_t> labels;
    for (auto _ : state) {
        labels = seeds;
        vardel::propagateLabels(labels, d);
        benchmark::DoNotOptimize(labels.data());
    }
    const std::string path = writeTable();
    const std::string seedPath = path + ".seeds";
    if (FILE* f = std::fopen(seedPath.c_str(), "w")) {
        for (const int i : seedIndices) std::fprintf(f, "%d\n", i);
        std::fclose(f);
    }
    const ScipyResult scipy = runScipy("dijkstra " + path + " " + std::to_string(kFibers) + " " + seedPath);
    std::remove(path.c_str());
    std::remove(seedPath.c_str());
    // scipy names each fiber's nearest seed; its label must be ours.
    double agree = scipy.values.size() == size_t(kFibers) ? 1.0 : 0.0;
    for (size_t i = 0; agree > 0.0 && i < scipy.values.size(); ++i)
        if (scipy.values[i] < 0 || labels[i] != seeds[size_t(scipy.values[i])]) agree = 0.0;
    state.counters["scipy_dijkstra_ms"] = scipy.ms;
    state.counters["scipy_dijkstra_cpu_ms"] = scipy.cpuMs;
    state.counters["same_labels_as_scipy"] = agree;
}

}  // namespace

BENCHMARK(BM_SingleLinkage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PropagateLabels)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
