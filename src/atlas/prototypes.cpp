#include "atlas/prototypes.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <map>
#include <random>

#include "analysis/memory_guard.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {

namespace {

// The counts do not change as fibers get covered (they count every member
// in the neighbourhood, covered or not), so the greedy choice "the
// uncovered member with the largest count, lowest index on ties" is the
// first uncovered member in one fixed order: count descending, index
// ascending. One sort replaces a scan of all members per prototype.
// `members` are the class's fibers in increasing index order.
std::vector<int> coverClass(const std::vector<int>& members, std::span<const float> table, std::size_t n,
                            float threshold) {
    auto neighbours = [&](std::size_t b, std::size_t i) { return i == b || table[b * n + i] < threshold; };
    std::vector<int> count(members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) {
        int k = 0;
        for (const int i : members)
            k += neighbours(static_cast<std::size_t>(members[m]), static_cast<std::size_t>(i));
        count[m] = k;
    }
    std::vector<std::size_t> order(members.size());
    for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return count[a] > count[b]; });

    std::vector<uint8_t> covered(n, 0);
    std::vector<int> prototypes;
    for (const std::size_t m : order) {
        const std::size_t b = static_cast<std::size_t>(members[m]);
        if (covered[b]) continue;
        prototypes.push_back(members[m]);
        for (std::size_t i = 0; i < n; ++i)
            if (neighbours(b, i)) covered[i] = 1;
    }
    return prototypes;
}

}  // namespace

std::vector<int> extractClassPrototypes(std::span<const int32_t> labels, std::span<const float> table,
                                        int32_t c, float threshold) {
    const std::size_t n = labels.size();
    if (table.size() < n * n) return {};
    std::vector<int> members;
    for (std::size_t i = 0; i < n; ++i)
        if (labels[i] == c) members.push_back(static_cast<int>(i));
    return coverClass(members, table, n, threshold);
}

namespace {

std::span<const float> tableOf(const FiberSet& set) {
    const std::size_t n = static_cast<std::size_t>(set.fiberCount());
    if (!set.combinedDistances || set.combinedDistances->size() != n * n) return {};
    return *set.combinedDistances;
}

}  // namespace

std::vector<int> extractClassPrototypes(const FiberSet& set, int32_t c, float threshold) {
    if (set.labels.size() != static_cast<std::size_t>(set.fiberCount())) return {};
    return extractClassPrototypes(set.labels, tableOf(set), c, threshold);
}

AtlasPrototypes buildAtlasPrototypes(const FiberSet& set, std::span<const float> table) {
    AtlasPrototypes result;
    const std::size_t n = static_cast<std::size_t>(set.fiberCount());
    if (set.labels.size() != n || table.size() < n * n) return result;
    // Members of every class in one pass: the class count may be far larger
    // than the number of classes in use.
    std::map<int32_t, std::vector<int>> members;
    for (std::size_t i = 0; i < n; ++i)
        if (set.labels[i] >= 0 && set.labels[i] < set.classCount)
            members[set.labels[i]].push_back(static_cast<int>(i));
    for (const auto& [c, list] : members)
        for (const int b : coverClass(list, table, n, kPrototypeThreshold)) {
            result.fibers.push_back(b);
            result.classIds.push_back(c);
        }
    return result;
}

AtlasPrototypes buildAtlasPrototypes(const FiberSet& set) { return buildAtlasPrototypes(set, tableOf(set)); }

namespace {

// The kernel reads nothing but the points.
std::vector<Fiber> pointsOf(const FiberSet& set, const std::vector<int>& indices) {
    std::vector<Fiber> fibers(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const Fiber& f = set.fibers[static_cast<std::size_t>(indices[k])];
        fibers[k].points = f.points;
        fibers[k].pointCount = f.pointCount;
    }
    return fibers;
}

// `limit` of the n indices, a fixed pseudo-random choice in index order
// (atlas fibers are often stored bundle by bundle, so a stride could see
// only some bundles); all of them up to the limit.
std::vector<int> sampleIndices(int n, int limit) {
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    if (n <= limit) return order;
    std::mt19937 rng(20070405u);
    for (int i = 0; i < limit; ++i) {
        const int j = i + static_cast<int>(rng() % static_cast<uint32_t>(n - i));
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
    order.resize(static_cast<std::size_t>(limit));
    std::sort(order.begin(), order.end());
    return order;
}

// A few directed distances among the sample of atlasDistanceScale, so at
// most the scale: between the fibers whose first points lie farthest apart
// along each axis.
std::optional<float> scaleFromBelow(const FiberSet& set, Progress& progress, const KernelOptions& options) {
    std::vector<int> ends;
    for (int axis = 0; axis < 3; ++axis) {
        int low = -1, high = -1;
        for (const int i : sampleIndices(set.fiberCount(), kAtlasScaleSample)) {
            const std::vector<Vec3>& points = set.fibers[static_cast<std::size_t>(i)].points;
            if (points.empty()) continue;
            const float v = axis == 0 ? points[0].x : axis == 1 ? points[0].y : points[0].z;
            auto at = [&](int f) {
                const Vec3& q = set.fibers[static_cast<std::size_t>(f)].points[0];
                return axis == 0 ? q.x : axis == 1 ? q.y : q.z;
            };
            if (low < 0 || v < at(low)) low = i;
            if (high < 0 || v > at(high)) high = i;
        }
        if (low >= 0 && low != high) ends.insert(ends.end(), {low, high});
    }
    if (ends.empty()) return 0.0f;
    const std::vector<Fiber> fibers = pointsOf(set, ends);
    std::vector<FiberPair> pairs;
    for (std::size_t e = 0; e + 1 < ends.size(); e += 2)
        pairs.push_back({static_cast<int32_t>(e), static_cast<int32_t>(e + 1)});
    std::vector<float> forward, backward;
    if (!computeClosestPointPairs(fibers, pairs, forward, backward, progress, options)) return std::nullopt;
    float largest = 0.0f;
    for (const std::vector<float>* side : {&forward, &backward})
        for (const float v : *side)
            if (v < FLT_MAX && v > largest) largest = v;
    return largest;
}

}  // namespace

std::optional<float> atlasDistanceScale(const FiberSet& set, Progress& progress, const KernelOptions& options) {
    const std::vector<Fiber> fibers = pointsOf(set, sampleIndices(set.fiberCount(), kAtlasScaleSample));
    std::vector<float> table;
    if (!computeClosestPointTable(fibers, table, progress, options)) return std::nullopt;
    float largest = 0.0f;
    for (const float v : table)
        if (v < FLT_MAX && v > largest) largest = v;
    return largest;
}

Outcome buildAtlasPrototypesPerClass(const FiberSet& set, Progress& progress, AtlasPrototypes& out,
                                     const KernelOptions& options, std::optional<float> widestMm) {
    const std::size_t n = static_cast<std::size_t>(set.fiberCount());
    if (set.labels.size() != n) {
        out = {};
        return Outcome::done();
    }
    std::map<int32_t, std::vector<int>> members;
    std::size_t largestClass = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (set.labels[i] >= 0 && set.labels[i] < set.classCount) {
            std::vector<int>& list = members[set.labels[i]];
            list.push_back(static_cast<int>(i));
            largestClass = std::max(largestClass, list.size());
        }
    // The directed table and its Mean half of the largest class at once.
    if (Outcome fit = checkTablesFit(static_cast<int>(largestClass), 2); !fit.ok()) return fit;

    double totalCost = 0.0;
    for (const auto& [c, list] : members) totalCost += static_cast<double>(list.size()) * list.size();
    const double scaleShare = 0.2;
    ProgressShare scaleProgress(progress, 0.0, scaleShare);
    // When a few distances already put kPrototypeThreshold's width beyond
    // widestMm, neighbourhoods are widestMm wide whatever the scale: the
    // tables stay in millimetres and the sample's table is not needed (on
    // a small atlas it took as long as all classes' tables).
    bool millimetres = false;
    if (widestMm) {
        const std::optional<float> below = scaleFromBelow(set, scaleProgress, options);
        if (!below) return Outcome::cancelled();
        millimetres = kPrototypeThreshold * *below >= *widestMm;
    }
    std::optional<float> scale = 1.0f;
    if (!millimetres) scale = atlasDistanceScale(set, scaleProgress, options);
    if (!scale) return Outcome::cancelled();

    float threshold = millimetres ? *widestMm : kPrototypeThreshold;
    if (!millimetres && widestMm && *scale > 0.0f) threshold = std::min(threshold, *widestMm / *scale);
    AtlasPrototypes result;
    double doneCost = 0.0;
    for (const auto& [c, list] : members) {
        const double cost = static_cast<double>(list.size()) * list.size();
        const double from = scaleShare + (1.0 - scaleShare) * doneCost / std::max(totalCost, 1.0);
        const double to = scaleShare + (1.0 - scaleShare) * (doneCost + cost) / std::max(totalCost, 1.0);
        doneCost += cost;
        ProgressShare share(progress, from, to);
        std::vector<float> directed;
        if (!computeClosestPointTable(pointsOf(set, list), directed, share, options)) return Outcome::cancelled();
        // As normaliseMinMax and deriveMean would give the entries: the
        // minimum is the diagonal's 0, an unreachable pair (a fiber without
        // points) lies as far as the farthest.
        const std::size_t m = list.size();
        const float s = *scale;
        if (!millimetres)  // in millimetres an unreachable pair's FLT_MAX is beyond any neighbourhood
            for (float& v : directed) {
                if (!(v < FLT_MAX)) v = s;
                v = s > 0.0f ? (v - 0.0f) / (s - 0.0f) : 0.0f;
            }
        std::vector<float> mean(m * m);
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = 0; j < m; ++j) mean[i * m + j] = (directed[i * m + j] + directed[j * m + i]) * 0.5f;
        directed = {};
        const std::vector<int32_t> local(m, c);
        for (const int b : extractClassPrototypes(local, mean, c, threshold)) {
            result.fibers.push_back(list[static_cast<std::size_t>(b)]);
            result.classIds.push_back(c);
        }
    }
    if (!progress.update(1.0)) return Outcome::cancelled();
    out = std::move(result);
    return Outcome::done();
}

}  // namespace vardel
