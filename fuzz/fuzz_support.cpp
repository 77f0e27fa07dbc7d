#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "analysis/memory_guard.h"

namespace vardel::fuzz {
namespace {

std::string gScratch;

bool allFinite(const std::vector<float>& values) {
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

void initialise() {
    // 64 MB of tables at most; any table a small input can describe fits.
    static ScopedTableBudget budget(uint64_t{64} << 20);
    if (gScratch.empty()) {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/vardel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        gScratch = pattern + "/";
        // Left behind on exit only when the process is killed.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gScratch, ec);
        });
    }
}

std::string inputPath(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("vardel-fuzz-input", 0);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::perror("writing the input");
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

const std::string& scratchFolder() { return gScratch; }

void writeScratchFile(const std::string& name, std::string_view content) {
    const std::string path = gScratch + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(content.data(), 1, content.size(), file) != content.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

void removeScratchFile(const std::string& name) { ::unlink((gScratch + name).c_str()); }

std::vector<std::string_view> split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(delimiter);
        if (at == std::string_view::npos) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + delimiter.size());
    }
}

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void requireSoundSet(const FiberSet& set) {
    const size_t n = set.fibers.size();
    require(set.labels.size() == n, "one label per fiber");
    require(set.visible.size() == n && set.passesFilter.size() == n && set.selected.size() == n,
            "one flag of each kind per fiber");
    for (const int32_t label : set.labels) {
        if (label == -1 || (label >= 0 && label < set.classCount)) continue;
        std::fprintf(stderr, "label %d with class count %d\n", label, set.classCount);
        require(false, "labels -1 or below the class count");
    }
    for (const Fiber& f : set.fibers) {
        for (const Vec3& p : f.points)
            require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "finite points");
        require(std::isfinite(f.length) && std::isfinite(f.meanFA) && std::isfinite(f.meanCurvature) &&
                    std::isfinite(f.meanLinear) && std::isfinite(f.meanPlanar) &&
                    std::isfinite(f.meanSpherical) && std::isfinite(f.meanFrameTrace),
                "finite fiber measures");
        require(allFinite(f.curvatureProfile), "finite curvature profiles");
    }
    require(std::isfinite(set.scale) && std::isfinite(set.center[0]) && std::isfinite(set.center[1]) &&
                std::isfinite(set.center[2]),
            "finite normalisation");
    require(allFinite(set.lengthBinEdges) && allFinite(set.faBinEdges) && allFinite(set.curvatureBinEdges),
            "finite histogram edges");
    require(allFinite(set.lengthHistogram) && allFinite(set.faHistogram) && allFinite(set.curvatureHistogram),
            "finite histograms");
    require(allFinite(set.vertexArray), "finite vertex array");
    require(set.embedding.empty() || set.embedding.size() == n, "an embedding of the fiber count");
    for (const Point2& p : set.embedding) require(std::isfinite(p.x) && std::isfinite(p.y), "finite embedding");
    require(allFinite(set.embedding3D), "finite 3D embedding");
    require(set.closestPointDistances.empty() || set.closestPointDistances.size() == n * n,
            "a closest-point table of n x n");
    require(allFinite(set.closestPointDistances), "finite closest-point table");
    if (set.combinedDistances) require(set.combinedDistances->size() == n * n, "a combined table of n x n");
}

FiberSet setOfFibers(int n) {
    FiberSet set;
    set.fibers.resize(static_cast<size_t>(n));
    set.resetFiberFlags();
    return set;
}

}  // namespace vardel::fuzz
