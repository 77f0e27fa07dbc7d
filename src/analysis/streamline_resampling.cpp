/*
 * Builds flat point views of streamlines and resamples each one to K points at equal arc-length
 * steps into one contiguous block. For a fiber set, the set's own vertex array is reused only when
 * its per-fiber starts and counts match the fibers' point lists; otherwise the points are copied.
 * resampleStreamlines sizes the output first, then hands blocks of 4096 streamlines to
 * parallelRows. Each streamline writes only its own slice and flag, so how the blocks are shared
 * among workers cannot change the result.
 */
#include "analysis/streamline_resampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/distance_kernel.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/tractogram.h"

namespace vardel {

StreamlinePoints streamlinePointsOf(const Tractogram& t) { return {t.positions.data(), t.offsets}; }

StreamlinePoints streamlinePointsOf(const FiberSet& set, std::vector<uint64_t>& offsets, std::vector<float>& copied) {
    const size_t n = set.fibers.size();
    offsets.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) offsets[i + 1] = offsets[i] + set.fibers[i].points.size();
    // Example: fibers of 2 and 3 points give offsets 0, 2, 5, so the view is flat only with 15
    // floats, firstVertex {0, 2} and vertexCounts {2, 3}.
    bool flat = set.firstVertex.size() == n && set.vertexCounts.size() == n && set.vertexArray.size() == 3 * offsets[n];
    for (size_t i = 0; i < n && flat; ++i)
        flat = static_cast<uint64_t>(set.firstVertex[i]) == offsets[i] &&
               static_cast<uint64_t>(set.vertexCounts[i]) == set.fibers[i].points.size();
    if (flat) return {set.vertexArray.data(), offsets};
    copied.clear();
    copied.reserve(3 * offsets[n]);
    for (const Fiber& f : set.fibers)
        for (const Vec3& p : f.points) copied.insert(copied.end(), {p.x, p.y, p.z});
    return {copied.data(), offsets};
}

void resampleStreamline(const float* xyz, size_t count, int pointsPerStreamline, float* out) {
    const size_t k = static_cast<size_t>(pointsPerStreamline);
    if (count == 0) {
        // NaN points keep an empty streamline recognisable beside its flag in
        // ResampledStreamlines.
        std::fill(out, out + 3 * k, std::numeric_limits<float>::quiet_NaN());
        return;
    }
    // Arc length up to each point, walked once alongside the steps.
    double reached = 0.0;  // arc length at point j - 1
    size_t j = 1;
    double segment = 0.0;
    auto segmentLength = [&](size_t s) {
        const double dx = static_cast<double>(xyz[3 * s]) - xyz[3 * (s - 1)];
        const double dy = static_cast<double>(xyz[3 * s + 1]) - xyz[3 * (s - 1) + 1];
        const double dz = static_cast<double>(xyz[3 * s + 2]) - xyz[3 * (s - 1) + 2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    double total = 0.0;
    for (size_t s = 1; s < count; ++s) total += segmentLength(s);
    // The first segment runs from point 0 to point 1; a single point has none, and j stays 1.
    if (count > 1) segment = segmentLength(1);
    // Example: a total length of 22 with K = 12 gives a step of 2. A length of 0 gives a step of
    // 0.
    const double step = total / static_cast<double>(k - 1);
    for (size_t p = 0; p + 1 < k; ++p) {
        const double at = step * static_cast<double>(p);
        // The segment (j - 1, j) that holds `at`; zero-length segments are
        // passed over.
        while (j + 1 < count && (reached + segment < at || segment == 0.0)) {
            reached += segment;
            ++j;
            segment = segmentLength(j);
        }
        float* o = out + 3 * p;
        // With nothing to interpolate along, the node takes point j - 1.
        if (count == 1 || segment == 0.0) {
            std::copy(xyz + 3 * (j - 1), xyz + 3 * j, o);
            continue;
        }
        // Example: at = 5, reached = 4, segment = 2 gives a ratio of 0.5, halfway. The clamp
        // absorbs rounding past either end.
        const double ratio = std::clamp((at - reached) / segment, 0.0, 1.0);
        for (size_t a = 0; a < 3; ++a) {
            const double from = xyz[3 * (j - 1) + a], to = xyz[3 * j + a];
            o[a] = static_cast<float>(from + ratio * (to - from));
        }
    }
    // The last point is copied rather than interpolated, so it matches the input exactly.
    std::copy(xyz + 3 * (count - 1), xyz + 3 * count, out + 3 * (k - 1));
}

bool resampleStreamlines(const StreamlinePoints& in, int pointsPerStreamline, ResampledStreamlines& out,
                         Progress& progress, int threads) {
    const size_t n = in.count();
    const size_t k = static_cast<size_t>(pointsPerStreamline);
    out.pointsPerStreamline = pointsPerStreamline;
    out.empty.assign(n, 0);
    out.xyz.resize(n * 3 * k);
    // Blocks of streamlines, so that workers take turns rarely.
    constexpr size_t kBlock = 4096;
    // Rounded up: 10,000 streamlines make 3 blocks, each given the same cost of 1.
    const int blocks = static_cast<int>((n + kBlock - 1) / kBlock);
    std::vector<uint64_t> cost(static_cast<size_t>(blocks), 1);
    return parallelRows(blocks, cost, progress, threads, [](int) {}, [&](int, int b) {
        const size_t end = std::min(n, (static_cast<size_t>(b) + 1) * kBlock);
        for (size_t i = static_cast<size_t>(b) * kBlock; i < end; ++i) {
            const size_t count = static_cast<size_t>(in.offsets[i + 1] - in.offsets[i]);
            out.empty[i] = count == 0;
            resampleStreamline(in.xyz + 3 * in.offsets[i], count, pointsPerStreamline, out.xyz.data() + 3 * k * i);
        }
    });
}

}  // namespace vardel
