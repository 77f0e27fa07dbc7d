// Loading in a fresh process, the way a user meets it: `vardel-cli info
// FILE` started anew for every run, so every byte the load keeps is fresh
// memory the kernel must hand over (on these machines that first touch
// costs seconds per GB). Two files:
//   data  a 200 MB fiber file (60,000 fibers of 20 points);
//   tck   an MRtrix track file of 200,000 streamlines of 50 points (set
//         VARDEL_BENCH_STREAMLINES for another count: a larger one is
//         run once, as a once-off figure), timed beside
//         nibabel reading the same file in the same run
//         (bench/nibabel_reference.py, which times nibabel.streamlines.load
//         alone: neither the interpreter nor the import is counted).
//
// Reported per run of the whole process:
//   bytes_per_second  file size over wall time from fork to exit;
//   B_per_point       peak resident size minus that of the same program
//                     reading an empty file, over the points loaded: an
//                     upper bound of what the loaded set keeps per point;
//   peak_MB, user_s, sys_s  from the kernel's accounting (wait4).
//
// and for the tck file also
//   nibabel_s         nibabel's load, x_nibabel our wall time over it;
//   nibabel_B_per_point  how much nibabel's peak grew per point.
// BM_TckResident loads the tck file in a child process through the same
// reader and counts what stays resident per point: after the load with
// everything it builds (after_load), and after what the first lit-line
// frame adds in memory (tangents, colours written: after_draw). GL buffer
// copies a driver keeps are not counted.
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/fiber_set.h"
#include "io/tractogram_fiber_files.h"

namespace {

constexpr int kFibers = 60000;
constexpr int kPointsPerFiber = 20;
const char* const kDataPath = "/tmp/vardel_bench_fresh_load.data";
const char* const kEmptyPath = "/tmp/vardel_bench_fresh_load_empty.data";
constexpr int kTckPoints = 50;
const char* const kEmptyTckPath = "/tmp/vardel_bench_fresh_load_empty.tck";

int tckStreamlines() {
    const char* n = std::getenv("VARDEL_BENCH_STREAMLINES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}

std::string tckPath() { return "/tmp/vardel_bench_fresh_load_" + std::to_string(tckStreamlines()) + ".tck"; }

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

// An MRtrix track file in the layout MRtrix writes (Float32LE, a NaN
// triple after each streamline, an infinite one at the end) of the same
// kind of wandering lines.
bool writeTckFile(const char* path, int streamlines, int points) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::string head = "mrtrix tracks\ndatatype: Float32LE\ncount: " + std::to_string(streamlines) + "\nfile: . ";
    // The offset counts its own digits.
    size_t offset = head.size() + 6;
    while (head.size() + std::to_string(offset).size() + 5 != offset)
        offset = head.size() + std::to_string(offset).size() + 5;
    head += std::to_string(offset) + "\nEND\n";
    std::fwrite(head.data(), 1, head.size(), out);
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<float> line(3 * static_cast<size_t>(points + 1));
    for (int i = 0; i < streamlines; ++i) {
        V p{100.0 + 60.0 * uniform(rng), 120.0 + 70.0 * uniform(rng), 80.0 + 50.0 * uniform(rng)};
        V t = unit({uniform(rng), uniform(rng), uniform(rng)});
        for (int k = 0; k < points; ++k) {
            t = unit(t + 0.2 * V{uniform(rng), uniform(rng), uniform(rng)});
            p = p + 1.5 * t;
            line[3 * k] = static_cast<float>(p.x);
            line[3 * k + 1] = static_cast<float>(p.y);
            line[3 * k + 2] = static_cast<float>(p.z);
        }
        std::fill(line.end() - 3, line.end(), std::nanf(""));
        std::fwrite(line.data(), sizeof(float), line.size(), out);
    }
    const float end[3] = {INFINITY, INFINITY, INFINITY};
    std::fwrite(end, sizeof(float), 3, out);
    return std::fclose(out) == 0;
}

bool prepareTckFiles() {
    static const bool ready = [] {
        const long long expected = 12LL * (static_cast<long long>(tckStreamlines()) * (kTckPoints + 1) + 1);
        if (fileSize(tckPath().c_str()) < expected &&
            !writeTckFile(tckPath().c_str(), tckStreamlines(), kTckPoints))
            return false;
        return writeTckFile(kEmptyTckPath, 0, 0);
    }();
    return ready;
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

struct Nibabel {
    bool ok = false;
    double seconds = 0.0;
    long long points = 0;
    double peakGrowthBytes = 0.0;
};

// bench/nibabel_reference.py on `path`; not ok when python or nibabel is
// missing.
Nibabel runNibabel(const std::string& path) {
    Nibabel result;
    const std::string command =
        "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/nibabel_reference.py " + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    long long streamlines = 0;
    const int got = std::fscanf(pipe, "%lf %lld %lld %lf", &result.seconds, &streamlines, &result.points,
                                &result.peakGrowthBytes);
    result.ok = pclose(pipe) == 0 && got == 4;
    return result;
}

void freshProcessInfo(benchmark::State& state, const std::string& cli, const std::string& path,
                      const char* emptyPath, bool withNibabel) {
    if (!(withNibabel ? prepareTckFiles() : prepareFiles())) {
        state.SkipWithError("cannot write the benchmark files in /tmp");
        return;
    }
    const Run empty = runInfo(cli, emptyPath);
    if (!empty.ok) {
        state.SkipWithError(("cannot run " + cli).c_str());
        return;
    }
    double peak = 0.0, perPoint = 0.0, user = 0.0, system = 0.0, wall = 0.0;
    double nibabelSeconds = 0.0, nibabelPerPoint = 0.0;
    bool nibabelOk = withNibabel;
    for (auto _ : state) {
        const Run run = runInfo(cli, path.c_str());
        if (!run.ok || run.points <= 0) {
            state.SkipWithError("vardel-cli info failed");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        wall += run.wallSeconds;
        peak += static_cast<double>(run.peakBytes) / 1e6;
        perPoint += static_cast<double>(run.peakBytes - empty.peakBytes) / static_cast<double>(run.points);
        user += run.userSeconds;
        system += run.systemSeconds;
        if (nibabelOk) {
            // Taken in turn with ours, so that both meet the same load on
            // the machine.
            const Nibabel reference = runNibabel(path);
            nibabelOk = reference.ok && reference.points == run.points;
            nibabelSeconds += reference.seconds;
            nibabelPerPoint += reference.peakGrowthBytes / static_cast<double>(reference.points);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * fileSize(path.c_str()));
    state.counters["B_per_point"] = perPoint / n;
    state.counters["peak_MB"] = peak / n;
    state.counters["user_s"] = user / n;
    state.counters["sys_s"] = system / n;
    if (nibabelOk) {
        state.counters["nibabel_s"] = nibabelSeconds / n;
        state.counters["x_nibabel"] = wall / nibabelSeconds;
        state.counters["nibabel_B_per_point"] = nibabelPerPoint / n;
    } else if (withNibabel) {
        state.SetLabel("no nibabel reference (python3-nibabel missing?)");
    }
}

long long residentBytes() {
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// In a child process, so that every run starts from fresh memory: the
// load, then the tangents and colours of the first lit-line frame. The
// child writes its three resident sizes and the point count to `out`.
void loadAndCountResident(int out) {
    long long sizes[4] = {residentBytes(), 0, 0, 0};
    {
        vardel::FiberSet set;
        std::vector<std::string> warnings;
        if (!vardel::loadTractogramFile(set, tckPath(), std::nullopt, warnings).ok()) _exit(1);
        sizes[1] = residentBytes();
        set.buildTangentArray();
        std::fill(set.colorArray.begin(), set.colorArray.end(), 1.0f);
        sizes[2] = residentBytes();
        sizes[3] = set.vertexTotal();
    }
    const bool written = write(out, sizes, sizeof sizes) == static_cast<ssize_t>(sizeof sizes);
    _exit(written ? 0 : 1);
}

void tckResident(benchmark::State& state) {
    if (!prepareTckFiles()) {
        state.SkipWithError("cannot write the benchmark files in /tmp");
        return;
    }
    double afterLoad = 0.0, afterDraw = 0.0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            loadAndCountResident(fds[1]);
        }
        close(fds[1]);
        long long sizes[4] = {};
        const bool read = ::read(fds[0], sizes, sizeof sizes) == static_cast<ssize_t>(sizeof sizes);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || sizes[3] <= 0)
            return state.SkipWithError("the load in the child process failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        afterLoad += static_cast<double>(sizes[1] - sizes[0]) / static_cast<double>(sizes[3]);
        afterDraw += static_cast<double>(sizes[2] - sizes[0]) / static_cast<double>(sizes[3]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["after_load_B_per_point"] = afterLoad / n;
    state.counters["after_draw_B_per_point"] = afterDraw / n;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto add = [](const std::string& name, std::string cli, std::string path, const char* empty,
                        bool withNibabel, int iterations) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=](benchmark::State& state) {
                                         freshProcessInfo(state, cli, path, empty, withNibabel);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    };
    const char* reference = std::getenv("VARDEL_REFERENCE_CLI");
    const bool withReference = reference && *reference;
    add("BM_FreshProcessInfo/data/this_build", VARDEL_CLI, kDataPath, kEmptyPath, false, 5);
    if (withReference) add("BM_FreshProcessInfo/data/reference", reference, kDataPath, kEmptyPath, false, 5);
    const std::string tck = "BM_FreshProcessInfo/tck_" + std::to_string(tckStreamlines()) + "x" +
                            std::to_string(kTckPoints);
    // A file larger than the regular one is a once-off figure: one run each.
    const int runs = tckStreamlines() > 200000 ? 1 : 3;
    add(tck + "/this_build", VARDEL_CLI, tckPath(), kEmptyTckPath, true, runs);
    if (withReference) add(tck + "/reference", reference, tckPath(), kEmptyTckPath, true, runs);
    benchmark::RegisterBenchmark(("BM_TckResident/" + std::to_string(tckStreamlines()) + "x" +
                                  std::to_string(kTckPoints)).c_str(),
                                 tckResident)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
