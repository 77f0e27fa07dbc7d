// DTI reader throughput on a phantom file of more than 100 MB, against a
// reader that parses with fscanf and the format's own conversion strings
// and then builds the same fibers and runs the same after-load sequence.
//
// A load fills about half the file's size with fresh fiber records. On
// virtual machines the kernel's first touch of fresh pages can cost more
// than the parsing itself, so each reader runs twice: "reused" keeps freed
// memory in the process (repeated loads measure the reader's own work), and
// "fresh" hands all free memory back to the system before every load.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <climits>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/dti_reader.h"
#include "data/phantom.h"

namespace {

using namespace vardel;

constexpr long long kMinBytes = 100LL * 1024 * 1024;

long long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Written once and kept in /tmp between runs.
const std::string& benchFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/vardel_bench_phantom_16k.data";
        if (fileSize(p) < kMinBytes) {
            PhantomOptions options;
            options.fibers = 16000;
            options.points = 45;
            options.seed = 3;
            const Outcome r = writePhantomFile(p, options);
            if (!r.ok()) {
                std::fprintf(stderr, "%s\n", r.message.c_str());
                std::exit(1);
            }
        }
        return p;
    }();
    return path;
}

bool loadWithFscanf(FiberSet& set, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    int n = 0;
    if (std::fscanf(file, "%d\n", &n) != 1 || n < 0) return std::fclose(file), false;
    std::vector<Fiber> fibers(n);
    std::vector<Vec3> points;
    std::vector<FiberSample> samples;
    for (int i = 0; i < n; ++i) {
        int m = 0;
        if (std::fscanf(file, "%d\n", &m) != 1 || m <= 0) return std::fclose(file), false;
        points.clear();
        samples.clear();
        float sl = 0, sp = 0, ss = 0, st = 0, sf = 0;
        for (int s = 0; s < m; ++s) {
            float x, y, z, l[3], d[9], fa;
            int got = std::fscanf(file, "%f %f %f", &x, &y, &z);
            got += std::fscanf(file, "%f %f %f", &l[0], &l[1], &l[2]);
            got += std::fscanf(file, "%f %f %f %f %f %f %f %f %f", &d[0], &d[1], &d[2], &d[3], &d[4],
                               &d[5], &d[6], &d[7], &d[8]);
            got += std::fscanf(file, "%f\n", &fa);
            if (got != 16) return std::fclose(file), false;
            points.push_back({x, -y, z});
            FiberSample smp;
            smp.eigenvalues = {l[0], l[1], l[2]};
            smp.directions = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]};
            smp.fa = fa;
            samples.push_back(smp);
            const float sigma = l[0] + l[1] + l[2];
            if (sigma != 0.0f) {
                sl += (l[0] - l[1]) / sigma;
                sp += 2.0f * (l[1] - l[2]) / sigma;
                ss += 3.0f * l[2] / sigma;
            }
            st += d[0] + d[4] + d[8];
            sf += fa;
        }
        Fiber& f = fibers[i];
        f.setPointsAndSamples(points, samples);
        f.computeCurvature();
        f.meanFrameTrace = st / m;
        f.meanFA = sf / m;
        f.meanLinear = sl / m;
        f.meanPlanar = sp / m;
        f.meanSpherical = ss / m;
    }
    std::fclose(file);
    set.fibers = std::move(fibers);
    set.discardAnalysisResults();
    runAfterLoadSequence(set, {});
    return true;
}

void releaseFreeMemoryIfFresh(benchmark::State& state) {
    if (state.range(0) == 0) return;
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

void BM_LoadDtiFile(benchmark::State& state) {
    const std::string& path = benchFile();
    if (state.range(0) == 0) {
        FiberSet warmUp;  // grows the heap once, outside the timing
        loadDtiFile(warmUp, path);
    }
    for (auto _ : state) {
        releaseFreeMemoryIfFresh(state);
        FiberSet set;
        const Outcome r = loadDtiFile(set, path);
        if (!r.ok()) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(set.vertexArray.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_LoadDtiFile)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FscanfReference(benchmark::State& state) {
    const std::string& path = benchFile();
    if (state.range(0) == 0) {
        FiberSet warmUp;
        loadDtiFile(warmUp, path);
    }
    for (auto _ : state) {
        releaseFreeMemoryIfFresh(state);
        FiberSet set;
        if (!loadWithFscanf(set, path)) state.SkipWithError("reference reader failed");
        benchmark::DoNotOptimize(set.vertexArray.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_FscanfReference)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // Large blocks come from the heap too and freed memory stays, so that
    // only the "fresh" runs pay for new pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
