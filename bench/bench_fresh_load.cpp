// Loading a 200 MB fiber file (60,000 fibers of 20 points) in a fresh
// process, the way a user meets it: `vardel-cli info FILE` started anew for
// every run, so every byte the load keeps is fresh memory the kernel must
// hand over (on these machines that first touch costs seconds per GB).
//
// Reported per run of the whole process:
//   bytes_per_second  file size over wall time from fork to exit;
//   B_per_point       peak resident size minus that of the same program
//                     reading an empty file, over the points loaded: an
//                     upper bound of what the loaded set keeps per point;
//   peak_MB, user_s, sys_s  from the kernel's accounting (wait4).
//
// Set VARDEL_REFERENCE_CLI to another build's vardel-cli to measure it in
// the same run, as "reference" beside "this build".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFibers = 60000;
constexpr int kPointsPerFiber = 20;
const char* const kDataPath = "/tmp/vardel_bench_fresh_load.data";
const char* const kEmptyPath = "/tmp/vardel_bench_fresh_load_empty.data";

long long fileSize(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V a) { return (1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * a; }

// Smoothly wandering lines in a brain-sized box (millimetres), each sample
// with a tensor whose principal direction follows the line: the digits a
// real tractogram has, written as "%f" writes them, with two more places on
// the direction values (as tools that write doubles do) to reach 200 MB.
bool writeBenchFile(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::fprintf(out, "%d\n", kFibers);
    for (int i = 0; i < kFibers; ++i) {
        V p{100.0 + 60.0 * uniform(rng), 120.0 + 70.0 * uniform(rng), 80.0 + 50.0 * uniform(rng)};
        V t = unit({uniform(rng), uniform(rng), uniform(rng)});
        std::fprintf(out, "%d\n", kPointsPerFiber);
        for (int k = 0; k < kPointsPerFiber; ++k) {
            t = unit(t + 0.2 * V{uniform(rng), uniform(rng), uniform(rng)});
            p = p + 1.5 * t;
            const V helper = std::fabs(t.x) < 0.9 ? V{1, 0, 0} : V{0, 1, 0};
            const V e2 = unit(cross(t, helper));
            const V e3 = cross(t, e2);
            const double l1 = 1.6e-3 + 2e-4 * uniform(rng), l2 = 4e-4 + 5e-5 * uniform(rng),
                         l3 = 3e-4 + 5e-5 * uniform(rng);
            const double fa = std::sqrt(0.5) *
                              std::sqrt((l1 - l2) * (l1 - l2) + (l2 - l3) * (l2 - l3) + (l3 - l1) * (l3 - l1)) /
                              std::sqrt(l1 * l1 + l2 * l2 + l3 * l3);
            std::fprintf(out, "%f %f %f\n%f %f %f\n", p.x, p.y, p.z, l1, l2, l3);
            std::fprintf(out, "%.8f %.8f %.8f %.8f %.8f %.8f %.8f %.8f %.8f\n%f\n", t.x, t.y, t.z, e2.x,
                         e2.y, e2.z, e3.x, e3.y, e3.z, fa);
        }
    }
    return std::fclose(out) == 0;
}

bool prepareFiles() {
    static const bool ready = [] {
        if (fileSize(kDataPath) < 150LL * 1000 * 1000 && !writeBenchFile(kDataPath)) return false;
        FILE* empty = std::fopen(kEmptyPath, "w");
        if (!empty) return false;
        std::fputs("0\n", empty);
        return std::fclose(empty) == 0;
    }();
    return ready;
}

struct Run {
    bool ok = false;
    double wallSeconds = 0.0;
    double userSeconds = 0.0;
    double systemSeconds = 0.0;
    long long peakBytes = 0;
    long long points = -1;  // from the summary the program prints
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// `cli info path` as a child process, its summary read through a pipe.
Run runInfo(const std::string& cli, const char* path) {
    Run run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(cli.c_str(), cli.c_str(), "info", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.userSeconds = seconds(usage.ru_utime);
    run.systemSeconds = seconds(usage.ru_stime);
    run.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    if (const size_t at = output.find("\npoints: "); at != std::string::npos)
        run.points = std::atoll(output.c_str() + at + 9);
    return run;
}

void freshProcessInfo(benchmark::State& state, const std::string& cli) {
    if (!prepareFiles()) {
        state.SkipWithError("cannot write the benchmark files in /tmp");
        return;
    }
    const Run empty = runInfo(cli, kEmptyPath);
    if (!empty.ok) {
        state.SkipWithError(("cannot run " + cli).c_str());
        return;
    }
    double peak = 0.0, perPoint = 0.0, user = 0.0, system = 0.0;
    for (auto _ : state) {
        const Run run = runInfo(cli, kDataPath);
        if (!run.ok || run.points <= 0) {
            state.SkipWithError("vardel-cli info failed");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        peak += static_cast<double>(run.peakBytes) / 1e6;
        perPoint += static_cast<double>(run.peakBytes - empty.peakBytes) / static_cast<double>(run.points);
        user += run.userSeconds;
        system += run.systemSeconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * fileSize(kDataPath));
    state.counters["B_per_point"] = perPoint / n;
    state.counters["peak_MB"] = peak / n;
    state.counters["user_s"] = user / n;
    state.counters["sys_s"] = system / n;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto add = [](const char* name, std::string cli) {
        benchmark::RegisterBenchmark(name, [cli](benchmark::State& state) { freshProcessInfo(state, cli); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    };
    add("BM_FreshProcessInfo/this_build", VARDEL_CLI);
    if (const char* reference = std::getenv("VARDEL_REFERENCE_CLI"); reference && *reference)
        add("BM_FreshProcessInfo/reference", reference);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
