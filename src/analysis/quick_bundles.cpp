#include "analysis/quick_bundles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "analysis/distance_kernel.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// Sum of the K point distances of a and b, b read forwards or backwards.
// Stops as soon as the partial sum exceeds `limit` and returns it: the pair
// can then no longer win. The sum runs in point order, one rounding per
// step, so a completed sum is the same whatever the limit.
template <bool Flipped>
inline float pointDistanceSum(const float* a, const float* b, int k, float limit) {
    float sum = 0.0f;
    for (int p = 0; p < k; ++p) {
        const float* q = b + 3 * (Flipped ? k - 1 - p : p);
        const float dx = a[3 * p] - q[0], dy = a[3 * p + 1] - q[1], dz = a[3 * p + 2] - q[2];
        sum += std::sqrt((dx * dx + dy * dy) + dz * dz);
        if (sum > limit) return sum;
    }
    return sum;
}

// Mean point in double precision: the grid's bound must not lose to
// rounding.
struct Centre {
    double x, y, z;
};

Centre meanPoint(const float* s, int k) {
    double x = 0.0, y = 0.0, z = 0.0;
    for (int p = 0; p < k; ++p) {
        x += s[3 * p];
        y += s[3 * p + 1];
        z += s[3 * p + 2];
    }
    return {x / k, y / k, z / k};
}

// The mean points of the first and of the last K / 2 points. The sum of the
// K point distances of a pair is at least K / 2 times the distance of their
// first halves' means plus that of their last halves' (read crosswise for
// the reversed order): a lower bound that rules most candidates out before
// their centroid is read.
struct Halves {
    Centre first, last;
};

Halves halvesOf(const float* s, int k) {
    const int h = k / 2;
    return {meanPoint(s, h), meanPoint(s + 3 * (k - h), h)};
}

double distance(const Centre& a, const Centre& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

int64_t cellIndex(double v, double cell) {
    const double c = std::floor(v / cell);
    constexpr double kLimit = 4.0e18;
    return static_cast<int64_t>(std::clamp(c, -kLimit, kLimit));
}

// One key per (parent group, cell). Keys of different cells may coincide;
// that only adds candidates, which the bound then turns away.
uint64_t cellKey(int32_t parent, int64_t ix, int64_t iy, int64_t iz) {
    uint64_t h = static_cast<uint64_t>(parent) * 0x9E3779B97F4A7C15ull;
    for (const int64_t v : {ix, iy, iz}) {
        h ^= static_cast<uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}

// A group's entry in the cell of its mean point: the mean point and the
// parent kept beside the id, so that the candidates of a cell are read from
// one block instead of from three arrays at random.
struct CellEntry {
    Centre centre;
    Halves halves;
    int32_t group;
    int32_t parent;
};

// Cells by key, open addressing: a million streamlines look up 27 cells
// each per level, and a node-based map costs a cache miss per lookup. A
// cell stays in the table once made, emptied or not.
class CellTable {
public:
    std::vector<CellEntry>* find(uint64_t key) {
        if (slots_.empty()) return nullptr;
        for (size_t i = key & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] < 0) return nullptr;
            if (keys_[i] == key) return &cells_[static_cast<size_t>(slots_[i])];
        }
    }
    std::vector<CellEntry>& at(uint64_t key) {
        if (std::vector<CellEntry>* c = find(key)) return *c;
        if (2 * (cells_.size() + 1) > slots_.size()) grow();
        size_t i = key & mask_;
        while (slots_[i] >= 0) i = (i + 1) & mask_;
        keys_[i] = key;
        slots_[i] = static_cast<int32_t>(cells_.size());
        cells_.emplace_back();
        return cells_.back();
    }

private:
    void grow() {
        const size_t size = std::max<size_t>(1024, 2 * slots_.size());
        std::vector<uint64_t> keys(size);
        std::vector<int32_t> slots(size, -1);
        const size_t mask = size - 1;
        for (size_t j = 0; j < slots_.size(); ++j) {
            if (slots_[j] < 0) continue;
            size_t i = keys_[j] & mask;
            while (slots[i] >= 0) i = (i + 1) & mask;
            keys[i] = keys_[j];
            slots[i] = slots_[j];
        }
        keys_.swap(keys);
        slots_.swap(slots);
        mask_ = mask;
    }

    std::vector<uint64_t> keys_;
    std::vector<int32_t> slots_;
    size_t mask_ = 0;
    std::vector<std::vector<CellEntry>> cells_;
};

// The groups of one level of the tree.
struct Level {
    float limitSum = 0.0f;  // a join needs a point-distance sum below this
    double radius = 0.0;    // reach of the mean-point bound, also the cell size
    std::vector<float> centroids;
    std::vector<int32_t> sizes;
    std::vector<int32_t> parents;
    std::vector<uint64_t> keys;
    CellTable cells;

    uint64_t keyOf(int32_t parent, const Centre& c) const {
        return cellKey(parent, cellIndex(c.x, radius), cellIndex(c.y, radius), cellIndex(c.z, radius));
    }
};

struct Choice {
    int32_t group = -1;
    bool flipped = false;
    float sum = kNoLimit;
};

// The group of `level` (children of `parent`) that the streamline joins:
// the smallest sum below the limit, then the direct orientation, then the
// oldest group. None when no group is near enough.
Choice nearestGroup(Level& level, int32_t parent, const float* s, const Centre& c, const Halves& halves, int k) {
    Choice best;
    const double r = level.radius;
    // The bound is exact; a single-precision sum of K roots may fall short
    // of the exact sum by a few parts in ten million.
    const double halfWeight = static_cast<double>(k / 2) * (1.0 - 1e-6);
    const int64_t ix = cellIndex(c.x, r), iy = cellIndex(c.y, r), iz = cellIndex(c.z, r);
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dz = -1; dz <= 1; ++dz) {
                const std::vector<CellEntry>* cell = level.cells.find(cellKey(parent, ix + dx, iy + dy, iz + dz));
                if (!cell) continue;
                for (const CellEntry& e : *cell) {
                    const double ex = e.centre.x - c.x, ey = e.centre.y - c.y, ez = e.centre.z - c.z;
                    if (ex * ex + ey * ey + ez * ez > r * r || e.parent != parent) continue;
                    const int32_t g = e.group;
                    // A sum equal to the best still completes: ties go by
                    // orientation and age.
                    const float limit = std::min(best.sum, level.limitSum);
                    const double directBound =
                        halfWeight * (distance(e.halves.first, halves.first) + distance(e.halves.last, halves.last));
                    const double flippedBound =
                        halfWeight * (distance(e.halves.first, halves.last) + distance(e.halves.last, halves.first));
                    if (directBound > limit && flippedBound > limit) continue;
                    const float* centroid = level.centroids.data() + static_cast<size_t>(g) * 3 * k;
                    if (!(directBound > limit)) {
                        const float direct = pointDistanceSum<false>(centroid, s, k, limit);
                        if (direct < level.limitSum &&
                            (direct < best.sum || (direct == best.sum && (best.flipped || g < best.group))))
                            best = {g, false, direct};
                    }
                    const float flipLimit = std::min(best.sum, level.limitSum);
                    if (!(flippedBound > flipLimit)) {
                        const float flipped = pointDistanceSum<true>(centroid, s, k, flipLimit);
                        if (flipped < level.limitSum &&
                            (flipped < best.sum || (flipped == best.sum && best.flipped && g < best.group)))
                            best = {g, true, flipped};
                    }
                }
            }
    return best;
}

// Adds streamline s (reversed when `flipped`) to group g's running mean and
// moves the group's entry to the cell of its new mean point.
void join(Level& level, int32_t g, const float* s, bool flipped, int k) {
    float* centroid = level.centroids.data() + static_cast<size_t>(g) * 3 * k;
    const float n = static_cast<float>(level.sizes[static_cast<size_t>(g)]);
    const float n1 = static_cast<float>(level.sizes[static_cast<size_t>(g)] + 1);
    for (int p = 0; p < k; ++p) {
        const float* q = s + 3 * (flipped ? k - 1 - p : p);
        for (int a = 0; a < 3; ++a) centroid[3 * p + a] = (centroid[3 * p + a] * n + q[a]) / n1;
    }
    ++level.sizes[static_cast<size_t>(g)];
    const Centre c = meanPoint(centroid, k);
    const Halves halves = halvesOf(centroid, k);
    const int32_t parent = level.parents[static_cast<size_t>(g)];
    uint64_t& key = level.keys[static_cast<size_t>(g)];
    std::vector<CellEntry>& cell = *level.cells.find(key);
    const auto at = std::find_if(cell.begin(), cell.end(), [g](const CellEntry& e) { return e.group == g; });
    const uint64_t moved = level.keyOf(parent, c);
    if (moved == key) {
        at->centre = c;
        at->halves = halves;
        return;
    }
    *at = cell.back();
    cell.pop_back();
    level.cells.at(moved).push_back({c, halves, g, parent});
    key = moved;
}

int32_t newGroup(Level& level, int32_t parent, const float* s, int k) {
    const auto g = static_cast<int32_t>(level.sizes.size());
    level.centroids.insert(level.centroids.end(), s, s + 3 * k);
    level.sizes.push_back(1);
    level.parents.push_back(parent);
    const Centre c = meanPoint(s, k);
    const uint64_t key = level.keyOf(parent, c);
    level.keys.push_back(key);
    level.cells.at(key).push_back({c, halvesOf(s, k), g, parent});
    return g;
}

Level makeLevel(float threshold, int k) {
    Level level;
    level.limitSum = threshold * static_cast<float>(k);
    // The mean points of a pair lie at most their MDF apart; the margin
    // covers the rounding of the single-precision sums.
    level.radius = static_cast<double>(threshold) * (1.0 + 1e-4);
    return level;
}

// The member of each group nearest its centroid, groups shared out among
// the workers.
bool findRepresentatives(const ResampledStreamlines& s, StreamlineGroups& groups, Progress& progress,
                         int threads) {
    const int k = s.pointsPerStreamline;
    const int count = groups.groupCount();
    constexpr int kBlock = 1024;
    const int blocks = (count + kBlock - 1) / kBlock;
    std::vector<uint64_t> cost(static_cast<size_t>(blocks), 0);
    for (int g = 0; g < count; ++g) cost[static_cast<size_t>(g / kBlock)] += groups.membersOf(g).size();
    return parallelRows(blocks, cost, progress, threads, [](int) {}, [&](int, int b) {
        for (int g = b * kBlock; g < std::min(count, (b + 1) * kBlock); ++g) {
            const float* centroid = groups.centroid(g);
            float best = kNoLimit;
            int32_t chosen = -1;
            for (const int32_t m : groups.membersOf(g)) {
                const float* x = s.streamline(static_cast<size_t>(m));
                const float direct = pointDistanceSum<false>(centroid, x, k, best);
                const float flipped = pointDistanceSum<true>(centroid, x, k, std::min(best, direct));
                const float d = std::min(direct, flipped);
                if (chosen < 0 || d < best) {
                    best = d;
                    chosen = m;
                }
            }
            groups.representatives[static_cast<size_t>(g)] = chosen;
        }
    });
}

}  // namespace

float mdfDistance(const float* a, const float* b, int pointsPerStreamline) {
    const float direct = pointDistanceSum<false>(a, b, pointsPerStreamline, kNoLimit);
    const float flipped = pointDistanceSum<true>(a, b, pointsPerStreamline, kNoLimit);
    return std::min(direct, flipped) / static_cast<float>(pointsPerStreamline);
}

Outcome quickBundles(const ResampledStreamlines& streamlines, const QuickBundlesOptions& options,
                     Progress& progress, StreamlineGroups& out) {
    const int k = streamlines.pointsPerStreamline;
    if (!(options.threshold > 0.0f) || !std::isfinite(options.threshold))
        return Outcome::failed("The grouping threshold must be a distance above 0 mm.");
    std::vector<float> thresholds = options.coarserThresholds;
    thresholds.push_back(options.threshold);
    for (size_t l = 1; l < thresholds.size(); ++l)
        if (!(thresholds[l] < thresholds[l - 1]) || !std::isfinite(thresholds[l - 1]))
            return Outcome::failed("The coarser grouping thresholds must fall towards the finest, " +
                                   std::to_string(options.threshold) + " mm.");
    if (k < 2 && streamlines.count() > 0) return Outcome::failed("Streamlines must be resampled to 2 points or more.");

    const size_t n = streamlines.count();
    StreamlineGroups result;
    result.pointsPerStreamline = k;
    result.groupOf.assign(n, -1);
    std::vector<Level> levels;
    for (const float t : thresholds) levels.push_back(makeLevel(t, k));
    if (!progress.update(0.0)) return Outcome::cancelled();
    for (size_t i = 0; i < n; ++i) {
        if ((i & 4095) == 0 && !progress.update(0.9 * static_cast<double>(i) / static_cast<double>(n)))
            return Outcome::cancelled();
        if (streamlines.empty[i]) continue;
        const float* s = streamlines.streamline(i);
        const Centre c = meanPoint(s, k);
        const Halves halves = halvesOf(s, k);
        int32_t parent = -1;
        for (Level& level : levels) {
            const Choice choice = nearestGroup(level, parent, s, c, halves, k);
            if (choice.group >= 0) {
                join(level, choice.group, s, choice.flipped, k);
                parent = choice.group;
            } else {
                parent = newGroup(level, parent, s, k);
            }
        }
        result.groupOf[i] = parent;
    }

    Level& finest = levels.back();
    const size_t groups = finest.sizes.size();
    result.memberOffsets.assign(groups + 1, 0);
    for (size_t g = 0; g < groups; ++g)
        result.memberOffsets[g + 1] = result.memberOffsets[g] + finest.sizes[g];
    result.members.resize(static_cast<size_t>(result.memberOffsets[groups]));
    std::vector<int64_t> next(result.memberOffsets.begin(), result.memberOffsets.end() - 1);
    for (size_t i = 0; i < n; ++i)
        if (result.groupOf[i] >= 0)
            result.members[static_cast<size_t>(next[static_cast<size_t>(result.groupOf[i])]++)] =
                static_cast<int32_t>(i);
    result.centroids = std::move(finest.centroids);
    result.representatives.assign(groups, -1);
    levels.clear();

    ProgressShare last(progress, 0.9, 1.0);
    if (!findRepresentatives(streamlines, result, last, options.threads)) return Outcome::cancelled();
    out = std::move(result);
    return Outcome::done();
}

Outcome reduceFibers(const FiberSet& set, const QuickBundlesOptions& options, int pointsPerStreamline,
                     Progress& progress, StreamlineGroups& out) {
    if (pointsPerStreamline < 2) return Outcome::failed("Streamlines must be resampled to 2 points or more.");
    ResampledStreamlines resampled;
    try {
        std::vector<uint64_t> offsets;
        std::vector<float> copied;
        const StreamlinePoints points = streamlinePointsOf(set, offsets, copied);
        ProgressShare first(progress, 0.0, 0.2);
        if (!resampleStreamlines(points, pointsPerStreamline, resampled, first, options.threads))
            return Outcome::cancelled();
        ProgressShare rest(progress, 0.2, 1.0);
        return quickBundles(resampled, options, rest, out);
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Not enough memory to group " + std::to_string(set.fiberCount()) + " fibers.");
    }
}

}  // namespace vardel
