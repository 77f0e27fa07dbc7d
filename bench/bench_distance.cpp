// The closest-point table of 2,000 fibers of 50 points: ours on all cores,
// beside the plain point-by-point loop and DIPY's bundles_distances_mam on
// the same fibers, all reported in one run. Rates count the point pairs the
// full directed table asks for, N (N - 1) L^2, whoever computes them, so the
// rates compare like the times do. Also: classical scaling of 5,000 lines
// beside scipy's eigsh, and `vardel-cli distance` end to end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/distance_kernel.h"
#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "common/progress.h"

namespace {

using vardel::Fiber;
using vardel::Vec3;

constexpr int kFibers = 2000;
constexpr int kPoints = 50;
// The plain loop runs on the first fibers only; its rate is per point pair.
constexpr int kPlainFibers = 400;
constexpr int kMdsLines = 5000;

// Bundles as in a phantom: straight lines, arcs and a helix, each fiber an
// offset copy of its bundle's centre line with a little noise.
std::vector<Fiber> phantomFibers(int count, int points, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> offset(0.0f, 2.0f);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<Fiber> fibers(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        const int bundle = f % 5;
        const Vec3 shift{offset(rng), offset(rng), offset(rng)};
        std::vector<Vec3>& pts = fibers[static_cast<size_t>(f)].points;
        for (int k = 0; k < points; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(points - 1);
            Vec3 c;
            switch (bundle) {
            case 0: c = {-40.0f + 80.0f * t, 0.0f, 0.0f}; break;
            case 1: c = {30.0f * std::cos(3.1416f * t), 30.0f * std::sin(3.1416f * t), 10.0f}; break;
            case 2: c = {15.0f * std::cos(3.1416f * t), 15.0f * std::sin(3.1416f * t), -10.0f}; break;
            case 3: c = {0.0f, -30.0f + 60.0f * t, 20.0f * std::sin(1.5708f * t)}; break;
            default: c = {8.0f * std::cos(12.566f * t), 8.0f * std::sin(12.566f * t), -30.0f + 60.0f * t}; break;
            }
            pts.push_back({c.x + shift.x + noise(rng), c.y + shift.y + noise(rng), c.z + shift.z + noise(rng)});
        }
        fibers[static_cast<size_t>(f)].pointCount = points;
    }
    return fibers;
}

const std::vector<Fiber>& benchFibers() {
    static const std::vector<Fiber> fibers = phantomFibers(kFibers, kPoints, 2000);
    return fibers;
}

double tablePointPairs(int n) { return static_cast<double>(n) * (n - 1) * kPoints * kPoints; }

// The definition as written: every ordered pair on its own, a square root
// per point pair.
std::vector<float> plainTable(const std::vector<Fiber>& fibers, int n) {
    std::vector<float> table(static_cast<size_t>(n) * n, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                table[static_cast<size_t>(i) * n + j] =
                    vardel::meanClosestPointDistance(fibers[static_cast<size_t>(i)], fibers[static_cast<size_t>(j)]);
    return table;
}

double secondsOf(const auto& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct DipyResult {
    double ms = -1.0;
    double maxRelativeDifference = -1.0;
};

// Writes the fibers, runs bench/dipy_reference.py and compares DIPY's
// symmetric mean with (M(i,j) + M(j,i)) / 2 of our unnormalised table.
DipyResult runDipy(const std::vector<float>& ours) {
    DipyResult result;
    const std::string in = "/tmp/vardel_bench_distance_fibers.bin";
    const std::string out = "/tmp/vardel_bench_distance_dipy.f32";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return result;
    const int header[2] = {kFibers, kPoints};
    std::fwrite(header, sizeof(int), 2, f);
    for (const Fiber& fiber : benchFibers()) std::fwrite(fiber.points.data(), sizeof(Vec3), fiber.points.size(), f);
    std::fclose(f);
    const std::string command =
        "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/dipy_reference.py " + in + " " + out + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) return result;
    std::istringstream(line) >> result.ms;

    std::vector<float> dipy(static_cast<size_t>(kFibers) * kFibers);
    if (FILE* r = std::fopen(out.c_str(), "rb")) {
        if (std::fread(dipy.data(), sizeof(float), dipy.size(), r) == dipy.size()) {
            double largest = 0.0, worst = 0.0;
            for (int i = 0; i < kFibers; ++i)
                for (int j = 0; j < kFibers; ++j) {
                    const double mean = (static_cast<double>(ours[static_cast<size_t>(i) * kFibers + j]) +
                                         ours[static_cast<size_t>(j) * kFibers + i]) * 0.5;
                    const double theirs = dipy[static_cast<size_t>(i) * kFibers + j];
                    largest = std::max(largest, std::fabs(theirs));
                    worst = std::max(worst, std::fabs(mean - theirs));
                }
            result.maxRelativeDifference = largest > 0.0 ? worst / largest : worst;
        }
        std::fclose(r);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

void BM_ClosestPointTable(benchmark::State& state) {
    const std::vector<Fiber>& fibers = benchFibers();
    std::vector<float> table;
    vardel::NoProgress progress;
    double seconds = 0.0;
    for (auto _ : state) {
        seconds += secondsOf([&] { vardel::computeClosestPointTable(fibers, table, progress); });
        benchmark::DoNotOptimize(table.data());
    }
    const double oursMs = seconds / static_cast<double>(state.iterations()) * 1000.0;
    state.counters["pairs_per_s"] = tablePointPairs(kFibers) / (oursMs / 1000.0);

    std::vector<float> plain;
    const double plainSeconds = secondsOf([&] { plain = plainTable(fibers, kPlainFibers); });
    const double plainRate = tablePointPairs(kPlainFibers) / plainSeconds;
    state.counters["plain_pairs_per_s"] = plainRate;
    state.counters["plain_full_ms_estimate"] = tablePointPairs(kFibers) / plainRate * 1000.0;
    state.counters["speedup_vs_plain"] = state.counters["plain_full_ms_estimate"] / oursMs;
    bool same = true;
    for (int i = 0; i < kPlainFibers; ++i)
        for (int j = 0; j < kPlainFibers; ++j)
            same = same && plain[static_cast<size_t>(i) * kPlainFibers + j] == table[static_cast<size_t>(i) * kFibers + j];
    state.counters["bit_identical_to_plain"] = same ? 1.0 : 0.0;

    const DipyResult dipy = runDipy(table);
    state.counters["dipy_ms"] = dipy.ms;
    state.counters["dipy_pairs_per_s"] = dipy.ms > 0 ? tablePointPairs(kFibers) / (dipy.ms / 1000.0) : -1.0;
    state.counters["speedup_vs_dipy"] = dipy.ms > 0 ? dipy.ms / oursMs : -1.0;
    state.counters["max_rel_diff_dipy"] = dipy.maxRelativeDifference;
}

// One core, each instruction-set path: what vectorising alone gives.
void BM_ClosestPointTableOneCore(benchmark::State& state) {
    const std::vector<Fiber> fibers(benchFibers().begin(), benchFibers().begin() + kPlainFibers);
    const auto path = static_cast<vardel::KernelPath>(state.range(0));
    if ((path == vardel::KernelPath::Avx2 && !vardel::avx2Available()) ||
        (path == vardel::KernelPath::Avx512 && !vardel::avx512Available())) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    std::vector<float> table;
    vardel::NoProgress progress;
    for (auto _ : state) {
        vardel::computeClosestPointTable(fibers, table, progress, {1, path});
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["pairs_per_s"] = benchmark::Counter(
        tablePointPairs(kPlainFibers) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// scipy's eigsh on the same table: its time (forming B, then the solver) and
// the largest difference of the two normalised embeddings, each axis
// compared up to its sign.
struct ScipyMds {
    double formMs = -1.0, solveMs = -1.0, maxDifference = -1.0;
};

ScipyMds runScipyMds(const std::vector<float>& table, int n, const std::vector<vardel::Point2>& ours) {
    ScipyMds result;
    const std::string in = "/tmp/vardel_bench_mds_table.f32";
    const std::string out = "/tmp/vardel_bench_mds_scipy.f64";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return result;
    std::fwrite(table.data(), sizeof(float), table.size(), f);
    std::fclose(f);
    const std::string command = "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/dipy_reference.py mds " + in + " " +
                                std::to_string(n) + " " + out + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) return result;
    std::istringstream(line) >> result.formMs >> result.solveMs;
    std::vector<double> coords(static_cast<size_t>(n) * 2);
    if (FILE* r = std::fopen(out.c_str(), "rb")) {
        if (std::fread(coords.data(), sizeof(double), coords.size(), r) == coords.size()) {
            std::vector<vardel::Point2> theirs(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                theirs[static_cast<size_t>(i)] = {static_cast<float>(coords[2 * static_cast<size_t>(i)]),
                                                  static_cast<float>(coords[2 * static_cast<size_t>(i) + 1])};
            vardel::normaliseEmbedding(theirs);
            double worst = 0.0;
            for (int axis = 0; axis < 2; ++axis) {
                double same = 0.0, flipped = 0.0;
                for (int i = 0; i < n; ++i) {
                    const auto& a = ours[static_cast<size_t>(i)];
                    const auto& b = theirs[static_cast<size_t>(i)];
                    const double x = axis == 0 ? a.x : a.y, y = axis == 0 ? b.x : b.y;
                    same = std::max(same, std::fabs(x - y));
                    flipped = std::max(flipped, std::fabs(x + y));
                }
                worst = std::max(worst, std::min(same, flipped));
            }
            result.maxDifference = worst;
        }
        std::fclose(r);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

// Classical scaling of 5,000 lines from a mean closest-point table.
void BM_Embedding5000(benchmark::State& state) {
    static const vardel::FiberSet prepared = [] {
        vardel::FiberSet set;
        set.fibers = phantomFibers(kMdsLines, 20, 5000);
        vardel::NoProgress progress;
        vardel::buildBaseTables(set, progress);
        vardel::deriveMean(set);
        return set;
    }();
    vardel::FiberSet set = prepared;
    int elapsedMs = 0;
    double total = 0.0;
    for (auto _ : state) {
        set.embeddingLoaded = 0;
        vardel::NoProgress progress;
        vardel::computeEmbedding(set, 1, elapsedMs, progress);
        total += elapsedMs;
    }
    state.counters["reported_ms"] = total / static_cast<double>(state.iterations());
    const ScipyMds scipy = runScipyMds(*prepared.combinedDistances, kMdsLines, set.embedding);
    state.counters["scipy_form_b_ms"] = scipy.formMs;
    state.counters["scipy_eigsh_ms"] = scipy.solveMs;
    state.counters["max_diff_vs_scipy"] = scipy.maxDifference;
}

#ifdef VARDEL_CLI
// `vardel-cli distance` on a 2,000-fiber phantom file (points 2/3 to 4/3 of
// 50 per fiber): reading, all tables and writing the text .dm file.
void BM_CliDistance(benchmark::State& state) {
    const std::string data = "/tmp/vardel_bench_distance.data";
    const std::string dm = "/tmp/vardel_bench_distance.dm";
    if (std::system((std::string(VARDEL_CLI) + " phantom " + data + " --fibers 2000 --points 50 --seed 3 >/dev/null").c_str()) != 0) {
        state.SkipWithError("vardel-cli phantom failed");
        return;
    }
    const std::string command = std::string(VARDEL_CLI) + " distance " + data + " -o " + dm + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("vardel-cli distance failed");
    std::remove(data.c_str());
    std::remove(dm.c_str());
}
BENCHMARK(BM_CliDistance)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
#endif

}  // namespace

BENCHMARK(BM_ClosestPointTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ClosestPointTableOneCore)
    ->Arg(static_cast<int>(vardel::KernelPath::Portable))
    ->Arg(static_cast<int>(vardel::KernelPath::Avx2))
    ->Arg(static_cast<int>(vardel::KernelPath::Avx512))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Embedding5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
