#include "atlas/prototype_bounds.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace vardel {
namespace {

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
// eight; `count` says which are points. The first block holds points spread
// along the whole fiber, the rest follow in order: a bound's first block
// already sees the fiber from end to end (the sums over all points do not
// depend on their order).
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
        std::vector<uint8_t> early(f.points.size(), 0);
        std::size_t slot = 0;
        const auto put = [&](std::size_t k) {
            x[slot] = f.points[k].x;
            y[slot] = f.points[k].y;
            z[slot] = f.points[k].z;
            ++slot;
        };
        if (count > kLanes)
            for (int s = 0; s < kLanes; ++s) {
                const std::size_t k = static_cast<std::size_t>(s) * static_cast<std::size_t>(count - 1) / (kLanes - 1);
                early[k] = 1;
                put(k);
            }
        for (std::size_t k = 0; k < f.points.size(); ++k)
            if (!early[k]) put(k);
    }
};

float gap(float v, float lo, float hi) { return std::max(std::max(lo - v, v - hi), 0.0f); }

// The distances of a's points from b's box, summed.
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

// No point of b lies closer to a point than b's box, so the distances of
// a's points from it, summed over some or all of them and divided by their
// count, bound m(a, b) from below; both ways, averaged, they bound D(a, b).
// In float and in any order: the sums' rounding is far inside
// clearlyBeyond's margin.
double boxBound(const Columns& a, const Box& aBox, const Columns& b, const Box& bBox, bool avx2) {
    const auto sum = [avx2](const Columns& c, const Box& box) {
        return avx2 ? sumDistanceToBoxAvx2(c, box) : sumDistanceToBoxPortable(c, box);
    };
    return (static_cast<double>(sum(a, bBox)) / a.count + static_cast<double>(sum(b, aBox)) / b.count) / 2.0;
}

// Eight prototypes side by side for the first test of a target: their
// boxes, the inverse of their point counts and the first block of their
// columns (points spread along each), with a weight of 1 where a slot of
// that block is a point. Padding lanes, and prototypes without points, have
// empty boxes (lo +inf, hi -inf): they fail every test.
struct PrototypeLanes {
    static constexpr int kLanes = Columns::kLanes;
    std::size_t padded = 0;
    std::vector<float> lo[3], hi[3], inverseCount;
    std::vector<float> point[kLanes][3], weight[kLanes];

    PrototypeLanes(const std::vector<Columns>& columns, const std::vector<Box>& boxes) {
        padded = (columns.size() + kLanes - 1) / kLanes * kLanes;
        for (int c = 0; c < 3; ++c) {
            lo[c].assign(padded, kInfinity);
            hi[c].assign(padded, -kInfinity);
        }
        inverseCount.assign(padded, 0.0f);
        for (int s = 0; s < kLanes; ++s) {
            for (int c = 0; c < 3; ++c) point[s][c].assign(padded, 0.0f);
            weight[s].assign(padded, 0.0f);
        }
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (columns[k].count == 0) continue;
            for (int c = 0; c < 3; ++c) {
                lo[c][k] = boxes[k].lo[c];
                hi[c][k] = boxes[k].hi[c];
            }
            inverseCount[k] = 1.0f / static_cast<float>(columns[k].count);
            for (int s = 0; s < std::min(kLanes, columns[k].count); ++s) {
                point[s][0][k] = columns[k].x[static_cast<std::size_t>(s)];
                point[s][1][k] = columns[k].y[static_cast<std::size_t>(s)];
                point[s][2][k] = columns[k].z[static_cast<std::size_t>(s)];
                weight[s][k] = 1.0f;
            }
        }
    }
};

// The limits of the first test: the box gap squared, and the bound over
// the first block of each fiber (boxBound's, in float, which is why the
// limit carries clearlyBeyond's margin a little further).
struct FirstTestLimits {
    float gapSquared, bound;
};

float pointBoxGap(float x, float y, float z, const float lo[3], const float hi[3]) {
    const float dx = gap(x, lo[0], hi[0]), dy = gap(y, lo[1], hi[1]), dz = gap(z, lo[2], hi[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// pass[k]: prototype k passed the first test against the target.
void firstTestPortable(const Columns& t, const Box& tBox, const PrototypeLanes& lanes, FirstTestLimits limits,
                       std::vector<uint8_t>& pass) {
    const int spread = std::min(Columns::kLanes, t.count);
    const float inverse = 1.0f / static_cast<float>(t.count);
    for (std::size_t k = 0; k < lanes.padded; ++k) {
        const float plo[3] = {lanes.lo[0][k], lanes.lo[1][k], lanes.lo[2][k]};
        const float phi[3] = {lanes.hi[0][k], lanes.hi[1][k], lanes.hi[2][k]};
        float gapSquared = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float g = std::max(std::max(tBox.lo[c] - phi[c], plo[c] - tBox.hi[c]), 0.0f);
            gapSquared += g * g;
        }
        pass[k] = 0;
        if (!(gapSquared <= limits.gapSquared)) continue;
        float sumT = 0.0f, sumP = 0.0f;
        for (int s = 0; s < spread; ++s)
            sumT += pointBoxGap(t.x[static_cast<std::size_t>(s)], t.y[static_cast<std::size_t>(s)],
                                t.z[static_cast<std::size_t>(s)], plo, phi);
        for (int s = 0; s < Columns::kLanes; ++s)
            if (lanes.weight[s][k] > 0.0f)
                sumP += pointBoxGap(lanes.point[s][0][k], lanes.point[s][1][k], lanes.point[s][2][k], tBox.lo, tBox.hi);
        pass[k] = (sumT * inverse + sumP * lanes.inverseCount[k]) * 0.5f <= limits.bound;
    }
}

__attribute__((target("avx2"))) void firstTestAvx2(const Columns& t, const Box& tBox, const PrototypeLanes& lanes,
                                                   FirstTestLimits limits, std::vector<uint8_t>& pass) {
    const __m256 zero = _mm256_setzero_ps();
    const int spread = std::min(Columns::kLanes, t.count);
    const __m256 inverse = _mm256_set1_ps(1.0f / static_cast<float>(t.count));
    __m256 tlo[3], thi[3];
    for (int c = 0; c < 3; ++c) {
        tlo[c] = _mm256_set1_ps(tBox.lo[c]);
        thi[c] = _mm256_set1_ps(tBox.hi[c]);
    }
    const float* column[3] = {t.x.data(), t.y.data(), t.z.data()};
    for (std::size_t b = 0; b < lanes.padded; b += PrototypeLanes::kLanes) {
        __m256 plo[3], phi[3];
        __m256 gapSquared = zero;
        for (int c = 0; c < 3; ++c) {
            plo[c] = _mm256_loadu_ps(lanes.lo[c].data() + b);
            phi[c] = _mm256_loadu_ps(lanes.hi[c].data() + b);
            const __m256 g = _mm256_max_ps(_mm256_max_ps(_mm256_sub_ps(tlo[c], phi[c]), _mm256_sub_ps(plo[c], thi[c])), zero);
            gapSquared = _mm256_add_ps(gapSquared, _mm256_mul_ps(g, g));
        }
        const __m256 near = _mm256_cmp_ps(gapSquared, _mm256_set1_ps(limits.gapSquared), _CMP_LE_OQ);
        if (_mm256_movemask_ps(near) == 0) {
            std::fill_n(pass.begin() + static_cast<std::ptrdiff_t>(b), PrototypeLanes::kLanes, 0);
            continue;
        }
        __m256 sumT = zero, sumP = zero;
        for (int s = 0; s < spread; ++s) {
            __m256 squared = zero;
            for (int c = 0; c < 3; ++c) {
                const __m256 v = _mm256_set1_ps(column[c][s]);
                const __m256 g = _mm256_max_ps(_mm256_max_ps(_mm256_sub_ps(plo[c], v), _mm256_sub_ps(v, phi[c])), zero);
                squared = _mm256_add_ps(squared, _mm256_mul_ps(g, g));
            }
            sumT = _mm256_add_ps(sumT, _mm256_sqrt_ps(squared));
        }
        for (int s = 0; s < Columns::kLanes; ++s) {
            __m256 squared = zero;
            for (int c = 0; c < 3; ++c) {
                const __m256 v = _mm256_loadu_ps(lanes.point[s][c].data() + b);
                const __m256 g = _mm256_max_ps(_mm256_max_ps(_mm256_sub_ps(tlo[c], v), _mm256_sub_ps(v, thi[c])), zero);
                squared = _mm256_add_ps(squared, _mm256_mul_ps(g, g));
            }
            sumP = _mm256_add_ps(sumP, _mm256_mul_ps(_mm256_sqrt_ps(squared), _mm256_loadu_ps(lanes.weight[s].data() + b)));
        }
        const __m256 bound = _mm256_mul_ps(
            _mm256_add_ps(_mm256_mul_ps(sumT, inverse), _mm256_mul_ps(sumP, _mm256_loadu_ps(lanes.inverseCount.data() + b))),
            _mm256_set1_ps(0.5f));
        const int passed =
            _mm256_movemask_ps(_mm256_and_ps(near, _mm256_cmp_ps(bound, _mm256_set1_ps(limits.bound), _CMP_LE_OQ)));
        for (int l = 0; l < PrototypeLanes::kLanes; ++l) pass[b + static_cast<std::size_t>(l)] = (passed >> l) & 1;
    }
}

// The float sums of the kernel may come out a hair below the exact mean,
// and the bounds' sums a hair either way: a pair is skipped only when its
// lower bound is clearly beyond.
bool clearlyBeyond(double bound, double limit) { return bound * (1.0 - 1e-5) > limit * (1.0 + 1e-5) + 1e-6; }

}  // namespace

struct PrototypeBounds::Data {
    float within;
    bool vectorised;
    std::vector<Box> boxes;
    std::vector<Columns> columns;
    std::optional<PrototypeLanes> lanes;
    FirstTestLimits firstLimits{};
};

PrototypeBounds::PrototypeBounds(const std::vector<Fiber>& prototypes, float within, bool vectorised)
    : data_(std::make_unique<Data>()) {
    Data& d = *data_;
    d.within = within;
    d.vectorised = vectorised;
    d.boxes.resize(prototypes.size());
    d.columns.resize(prototypes.size());
    for (std::size_t k = 0; k < prototypes.size(); ++k) {
        d.boxes[k] = boxOf(prototypes[k]);
        d.columns[k].assign(prototypes[k]);
    }
    d.lanes.emplace(d.columns, d.boxes);
    // The first test's limits carry clearlyBeyond's margin, and a little
    // more for the float sums of eight lanes.
    const double limit = (within * (1.0 + 1e-5) + 1e-6) / (1.0 - 1e-5) * (1.0 + 1e-6);
    d.firstLimits = {static_cast<float>(limit * limit), static_cast<float>(limit)};
}

PrototypeBounds::~PrototypeBounds() = default;

void PrototypeBounds::candidatesOf(const Fiber& target, std::vector<int32_t>& out) const {
    const Data& d = *data_;
    out.clear();
    if (target.points.empty()) return;
    const Box box = boxOf(target);
    thread_local Columns columns;
    thread_local std::vector<uint8_t> pass;
    columns.assign(target);
    pass.resize(d.lanes->padded);
    if (d.vectorised) firstTestAvx2(columns, box, *d.lanes, d.firstLimits, pass);
    else firstTestPortable(columns, box, *d.lanes, d.firstLimits, pass);
    for (std::size_t k = 0; k < d.columns.size(); ++k)
        if (pass[k] && !clearlyBeyond(boxBound(columns, box, d.columns[k], d.boxes[k], d.vectorised), d.within))
            out.push_back(static_cast<int32_t>(k));
}

}  // namespace vardel
