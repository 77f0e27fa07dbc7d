#include "atlas/nearest_prototype.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/progress.h"

namespace vardel {
namespace {

constexpr std::size_t kBlock = 2048;  // target fibers measured at once
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Box {
    float lo[3] = {kInfinity, kInfinity, kInfinity};
    float hi[3] = {-kInfinity, -kInfinity, -kInfinity};
};

Box boxOf(const Fiber& f) {
    Box b;
    for (const Vec3& p : f.points) {
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], v[a]);
            b.hi[a] = std::max(b.hi[a], v[a]);
        }
    }
    return b;
}

double gap(double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; }

// No point of b lies closer to a point than b's box: the mean distance of
// a's points from the box bounds m(a, b) from below.
double meanDistanceToBox(const Fiber& a, const Box& b) {
    double sum = 0.0;
    for (const Vec3& p : a.points) {
        const double dx = gap(p.x, b.lo[0], b.hi[0]), dy = gap(p.y, b.lo[1], b.hi[1]), dz = gap(p.z, b.lo[2], b.hi[2]);
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum / static_cast<double>(a.points.size());
}

double boxGap(const Box& a, const Box& b) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double g = std::max({0.0, static_cast<double>(a.lo[i]) - b.hi[i], static_cast<double>(b.lo[i]) - a.hi[i]});
        s += g * g;
    }
    return std::sqrt(s);
}

// The float sums of the kernel may come out a hair below the exact mean:
// a pair is skipped only when its bound is clearly beyond.
bool clearlyBeyond(double bound, float within) { return bound * (1.0 - 1e-5) > static_cast<double>(within) + 1e-6; }

}  // namespace

bool findNearestPrototypes(const std::vector<Fiber>& targets, const std::vector<Fiber>& prototypes,
                           std::optional<float> within, std::vector<int32_t>& nearest, std::vector<float>& distance,
                           Progress& progress, const KernelOptions& options) {
    const std::size_t n = targets.size();
    const std::size_t p = prototypes.size();
    nearest.assign(n, -1);
    distance.assign(n, kInfinity);
    std::vector<Box> prototypeBoxes(p);
    for (std::size_t k = 0; k < p; ++k) prototypeBoxes[k] = boxOf(prototypes[k]);

    // The prototypes first, then the block's targets, in one list for the
    // pair kernel; only the targets' slots change from block to block.
    std::vector<Fiber> both(p + std::min(n, kBlock));
    for (std::size_t k = 0; k < p; ++k) {
        both[k].points = prototypes[k].points;
        both[k].pointCount = prototypes[k].pointCount;
    }
    std::vector<FiberPair> pairs;
    std::vector<float> forward, backward;
    std::vector<std::vector<int32_t>> candidates(std::min(n, kBlock));
    NoProgress quiet;  // the bounds take a small part of a block's time
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        const int rows = static_cast<int>(end - start);
        for (std::size_t t = start; t < end; ++t) {
            Fiber& slot = both[p + (t - start)];
            slot.points = targets[t].points;
            slot.pointCount = targets[t].pointCount;
        }
        // The prototypes each target is measured against, found on every
        // core; then listed target by target, in prototype order.
        parallelRows(
            rows, std::vector<uint64_t>(static_cast<std::size_t>(rows), 1), quiet, options.threads, [](int) {},
            [&](int, int row) {
                const Fiber& slot = both[p + static_cast<std::size_t>(row)];
                std::vector<int32_t>& list = candidates[static_cast<std::size_t>(row)];
                list.clear();
                if (slot.points.empty()) return;
                const Box box = within ? boxOf(slot) : Box{};
                for (std::size_t k = 0; k < p; ++k) {
                    if (prototypes[k].points.empty()) continue;
                    if (within) {
                        if (clearlyBeyond(boxGap(box, prototypeBoxes[k]), *within)) continue;
                        const double bound =
                            (meanDistanceToBox(slot, prototypeBoxes[k]) + meanDistanceToBox(prototypes[k], box)) / 2.0;
                        if (clearlyBeyond(bound, *within)) continue;
                    }
                    list.push_back(static_cast<int32_t>(k));
                }
            });
        pairs.clear();
        for (int row = 0; row < rows; ++row)
            for (const int32_t k : candidates[static_cast<std::size_t>(row)])
                pairs.push_back({static_cast<int32_t>(p + static_cast<std::size_t>(row)), k});
        ProgressShare share(progress, static_cast<double>(start) / static_cast<double>(n),
                            static_cast<double>(end) / static_cast<double>(n));
        if (!computeClosestPointPairs(both, pairs, forward, backward, share, options)) return false;
        for (std::size_t q = 0; q < pairs.size(); ++q) {
            const std::size_t t = start + static_cast<std::size_t>(pairs[q].a) - p;
            const float d = (backward[q] + forward[q]) / 2.0f;
            // Pairs of one target come in prototype order: strictly smaller
            // keeps the lowest index among equals.
            if (d < distance[t]) {
                distance[t] = d;
                nearest[t] = pairs[q].b;
            }
        }
    }
    return progress.update(1.0);
}

}  // namespace vardel
