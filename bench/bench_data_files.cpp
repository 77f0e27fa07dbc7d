// Distance-matrix file throughput for a 2,000-fiber table (4 million values,
// 36 MB), against the plain C runtime loops the format is defined by:
// fprintf("%f\t") per value and fscanf("%f") per value.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/data_files.h"

namespace {

using namespace vardel;

constexpr int kFibers = 2000;
const std::string kPath = "/tmp/vardel_bench_table_2000.dm";

const std::vector<float>& table() {
    static const std::vector<float> t = [] {
        std::vector<float> v(size_t(kFibers) * kFibers);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (float& x : v) x = u(rng);
        return v;
    }();
    return t;
}

void BM_WriteTable(benchmark::State& state) {
    for (auto _ : state) {
        if (!writeDistanceMatrixFile(kPath, table(), kFibers).ok()) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table().size()) * 9);
}

void BM_WriteTableFprintf(benchmark::State& state) {
    for (auto _ : state) {
        FILE* f = std::fopen(kPath.c_str(), "w");
        std::fprintf(f, "DM\n%d\nSPACE\n", kFibers);
        for (int i = 0; i < kFibers; ++i) {
            for (int j = 0; j < kFibers; ++j) std::fprintf(f, "%f\t", table()[size_t(i) * kFibers + j]);
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table().size()) * 9);
}

void BM_ReadTable(benchmark::State& state) {
    writeDistanceMatrixFile(kPath, table(), kFibers);
    std::vector<float> read;
    for (auto _ : state) {
        if (!readDistanceTable(kPath, kFibers, true, read).ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table().size()) * 9);
}

void BM_ReadTableFscanf(benchmark::State& state) {
    writeDistanceMatrixFile(kPath, table(), kFibers);
    std::vector<float> read;
    for (auto _ : state) {
        FILE* f = std::fopen(kPath.c_str(), "r");
        char word[64];
        int n = 0;
        if (std::fscanf(f, "%63s %d %63s", word, &n, word) != 3) state.SkipWithError("bad header");
        read.assign(size_t(n) * size_t(n), 0.0f);
        for (float& v : read)
            if (std::fscanf(f, "%f", &v) != 1) break;
        std::fclose(f);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table().size()) * 9);
}

BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTableFprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTableFscanf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
