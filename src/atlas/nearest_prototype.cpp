#include "atlas/nearest_prototype.h"

#include <immintrin.h>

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

// A fiber's coordinates as columns, padded with zeros to whole blocks of
// eight; `count` says which are points.
struct Columns {
    static constexpr int kLanes = 8;
    std::vector<float> x, y, z;
    int count = 0;

    void assign(const Fiber& f) {
        count = static_cast<int>(f.points.size());
        const std::size_t padded = static_cast<std::size_t>((count + kLanes - 1) / kLanes * kLanes);
        x.assign(padded, 0.0f);
        y.assign(padded, 0.0f);
        z.assign(padded, 0.0f);
        for (std::size_t k = 0; k < f.points.size(); ++k) {
            x[k] = f.points[k].x;
            y[k] = f.points[k].y;
            z[k] = f.points[k].z;
        }
    }
};

float gap(float v, float lo, float hi) { return std::max(std::max(lo - v, v - hi), 0.0f); }

float sumDistanceToBoxPortable(const Columns& a, const Box& b) {
    float sum = 0.0f;
    for (int k = 0; k < a.count; ++k) {
        const float dx = gap(a.x[k], b.lo[0], b.hi[0]), dy = gap(a.y[k], b.lo[1], b.hi[1]), dz = gap(a.z[k], b.lo[2], b.hi[2]);
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum;
}

__attribute__((target("avx2"))) float sumDistanceToBoxAvx2(const Columns& a, const Box& b) {
    const __m256 zero = _mm256_setzero_ps();
    __m256 lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = _mm256_set1_ps(b.lo[c]);
        hi[c] = _mm256_set1_ps(b.hi[c]);
    }
    const float* column[3] = {a.x.data(), a.y.data(), a.z.data()};
    __m256 sum = zero;
    for (int k = 0; k < a.count; k += Columns::kLanes) {
        __m256 squared = zero;
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_loadu_ps(column[c] + k);
            const __m256 g = _mm256_max_ps(_mm256_max_ps(_mm256_sub_ps(lo[c], v), _mm256_sub_ps(v, hi[c])), zero);
            squared = _mm256_add_ps(squared, _mm256_mul_ps(g, g));
        }
        __m256 d = _mm256_sqrt_ps(squared);
        if (a.count - k < Columns::kLanes) {  // the padding adds nothing
            const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            d = _mm256_and_ps(d, _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(a.count - k), lane)));
        }
        sum = _mm256_add_ps(sum, d);
    }
    alignas(32) float lanes[Columns::kLanes];
    _mm256_store_ps(lanes, sum);
    float total = 0.0f;
    for (const float v : lanes) total += v;
    return total;
}

// No point of b lies closer to a point than b's box: the mean distance of
// a's points from the box bounds m(a, b) from below. In float and in any
// order: the sums' rounding is far inside clearlyBeyond's margin.
double meanDistanceToBox(const Columns& a, const Box& b) {
    static const bool avx2 = avx2Available();
    const float sum = avx2 ? sumDistanceToBoxAvx2(a, b) : sumDistanceToBoxPortable(a, b);
    return static_cast<double>(sum) / static_cast<double>(a.count);
}

float squaredBoxGap(const Box& a, const Box& b) {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float g = std::max({0.0f, a.lo[i] - b.hi[i], b.lo[i] - a.hi[i]});
        s += g * g;
    }
    return s;
}

// The float sums of the kernel may come out a hair below the exact mean,
// and the bounds' sums a hair either way: a pair is skipped only when its
// lower bound is clearly beyond.
bool clearlyBeyond(double bound, double limit) { return bound * (1.0 - 1e-5) > limit * (1.0 + 1e-5) + 1e-6; }

}  // namespace

bool findNearestPrototypes(const std::vector<Fiber>& targets, const std::vector<Fiber>& prototypes,
                           std::optional<float> within, std::vector<int32_t>& nearest, std::vector<float>& distance,
                           Progress& progress, const KernelOptions& options) {
    const std::size_t n = targets.size();
    const std::size_t p = prototypes.size();
    nearest.assign(n, -1);
    distance.assign(n, kInfinity);
    std::vector<Box> prototypeBoxes(p);
    std::vector<Columns> prototypeColumns(within ? p : 0);
    for (std::size_t k = 0; k < p; ++k) prototypeBoxes[k] = boxOf(prototypes[k]);
    for (std::size_t k = 0; k < prototypeColumns.size(); ++k) prototypeColumns[k].assign(prototypes[k]);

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
                if (!within) {
                    for (std::size_t k = 0; k < p; ++k)
                        if (!prototypes[k].points.empty()) list.push_back(static_cast<int32_t>(k));
                    return;
                }
                const Box box = boxOf(slot);
                thread_local Columns columns;
                columns.assign(slot);
                // The box gap bounds D from below too, and costs less.
                const double gapLimit = (*within * (1.0 + 1e-5) + 1e-6) / (1.0 - 1e-5);
                for (std::size_t k = 0; k < p; ++k) {
                    if (prototypes[k].points.empty()) continue;
                    if (static_cast<double>(squaredBoxGap(box, prototypeBoxes[k])) > gapLimit * gapLimit) continue;
                    const double bound = (meanDistanceToBox(columns, prototypeBoxes[k]) +
                                          meanDistanceToBox(prototypeColumns[k], box)) / 2.0;
                    if (!clearlyBeyond(bound, *within)) list.push_back(static_cast<int32_t>(k));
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
