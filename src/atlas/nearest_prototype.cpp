#include "atlas/nearest_prototype.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "atlas/prototype_bounds.h"
#include "common/progress.h"

namespace vardel {
namespace {

constexpr std::size_t kBlock = 2048;  // target fibers measured at once
constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace

bool findNearestPrototypes(const std::vector<Fiber>& targets, const std::vector<Fiber>& prototypes,
                           std::optional<float> within, std::vector<int32_t>& nearest, std::vector<float>& distance,
                           Progress& progress, const KernelOptions& options) {
    const std::size_t n = targets.size();
    const std::size_t p = prototypes.size();
    nearest.assign(n, -1);
    distance.assign(n, kInfinity);
    // The kernel's Portable path takes the bounds' plain loops too.
    std::optional<PrototypeBounds> bounds;
    if (within) bounds.emplace(prototypes, *within, options.path != KernelPath::Portable && avx2Available());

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
                if (bounds) {
                    bounds->candidatesOf(slot, list);
                } else if (!slot.points.empty()) {
                    for (std::size_t k = 0; k < p; ++k)
                        if (!prototypes[k].points.empty()) list.push_back(static_cast<int32_t>(k));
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
