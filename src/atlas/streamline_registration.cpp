/*
 * Registers one fiber set onto another with an affine map that lowers a symmetric mean of
 * closest-fiber MDF distances. `sample` draws usable fibers, and both sets are centred on the fine
 * sample's centroids. Two `Level` objects, one coarse and one fine, hold the resampled points;
 * `Level::cost` evaluates a candidate map in blocks of eight fixed fibers. `registerStreamlines`
 * runs the stages of `kStages` in order, each a Powell search over the free parameters that
 * `StageMap` exposes and starting from the previous stage's result. With `multiStart`, the first
 * two stages run from every map of `initialMaps` and only the best start goes on. The map is kept
 * only if it beats the sets as they lie.
 */
#include "atlas/streamline_registration.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only gates compiling the AVX2 kernel; `chooseMdfBlock` still asks `avx2Available` at run time
// before using it.
#define VARDEL_HAVE_X86 1
#endif

#include "analysis/distance_kernel.h"
#include "analysis/quick_bundles.h"
#include "atlas/atlas_set.h"
#include "atlas/powell.h"
#include "common/progress.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

// Eight floats per AVX2 register: fixed fibers are handled eight at a time, and `Level` pads their
// count to a multiple of this.
constexpr int kLanes = 8;
constexpr double kPi = 3.141592653589793;

// Doubles hold centred and moving points until a candidate map is applied; the conversion to float
// happens only after mapping.
struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Fibers with points, at most `limit` of them: a pseudo-random choice with a
// fixed seed, kept in index order. Not every k-th fiber: fibers are often
// stored in a periodic order (by seed region, by bundle), and a stride
// that matches the period would see only some of the bundles. mt19937 is
// fully specified, and the draws are reduced here rather than by a standard
// distribution, so the choice is the same on every library.
std::vector<const Fiber*> sample(const std::vector<Fiber>& fibers, int limit) {
    // Fibers without points are dropped first, so `limit` counts usable fibers only.
    std::vector<const Fiber*> usable;
    for (const Fiber& f : fibers)
        if (!f.points.empty()) usable.push_back(&f);
    // With a limit at or above the usable count, every usable fiber is returned in its original
    // order.
    if (static_cast<int>(usable.size()) <= limit) return usable;
    std::vector<std::size_t> order(usable.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Partial shuffle: step i swaps position i with a position drawn from i to the end, so the
    // first `keep` slots hold distinct indices.
    std::mt19937 rng(20150801u);
    // A negative limit gives keep 0 and an empty choice whenever any fiber is usable.
    const std::size_t keep = static_cast<std::size_t>(std::max(limit, 0));
    for (std::size_t i = 0; i < keep; ++i) {
        const std::size_t j = i + static_cast<std::size_t>(rng() % (order.size() - i));
        std::swap(order[i], order[j]);
    }
    order.resize(keep);
    // Sorting the kept positions restores index order, so the result does not depend on the order
    // of the draws.
    std::sort(order.begin(), order.end());
    std::vector<const Fiber*> chosen;
    chosen.reserve(keep);
    for (const std::size_t i : order) chosen.push_back(usable[i]);
    return chosen;
}

// Every fiber adds exactly `points` resampled points, so long and densely sampled fibers weigh the
// same as short ones. With no points at all, or `points` <= 0, the origin is returned.
Point centroid(const std::vector<const Fiber*>& fibers, int points) {
    Point c;
    std::size_t n = 0;
    for (const Fiber* f : fibers)
        for (const Vec3& p : resampleFiber(f->points, points)) {
            c.x += p.x;
            c.y += p.y;
            c.z += p.z;
            ++n;
        }
    if (n > 0) {
        c.x /= static_cast<double>(n);
        c.y /= static_cast<double>(n);
        c.z /= static_cast<double>(n);
    }
    return c;
}

// 3 x 3 row-major.
using Mat3d = std::array<double, 9>;

// Product a b of two row-major 3 x 3 matrices.
Mat3d multiply(const Mat3d& a, const Mat3d& b) {
    Mat3d c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return c;
}

// The twelve parameters: translation t (data units), rotation angles about
// x, y and z (degrees), per-axis scales, shears (xy, xz, yz).
struct Parameters {
    std::array<double, 3> t{0, 0, 0};
    std::array<double, 3> angles{0, 0, 0};
    std::array<double, 3> scales{1, 1, 1};
    std::array<double, 3> shears{0, 0, 0};
    // The initial map the others act after; empty for the identity.
    std::optional<Mat3d> start;

    // Powell may step outside these bounds; `StageMap::expand` clamps afterwards, so the cost only
    // ever sees bounded angles, scales and shears. Translation has no bound.
    void clampToBounds() {
        for (double& a : angles) a = std::clamp(a, -45.0, 45.0);
        for (double& s : scales) s = std::clamp(s, 0.6, 1.4);
        for (double& h : shears) h = std::clamp(h, -0.5, 0.5);
    }
    // R Sh S, R = Rz Ry Rx.
    Mat3d linear() const {
        // A point is scaled first, then sheared, then rotated about x, y and z in turn. `start` is
        // multiplied on the right, so it acts on the point before all of these.
        const double ax = angles[0] * kPi / 180.0, ay = angles[1] * kPi / 180.0, az = angles[2] * kPi / 180.0;
        const Mat3d rx{1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax)};
        const Mat3d ry{std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay)};
        const Mat3d rz{std::cos(az), -std::sin(az), 0, std::sin(az), std::cos(az), 0, 0, 0, 1};
        // Upper-triangular shear: x gains shears[0]·y + shears[1]·z, and y gains shears[2]·z.
        const Mat3d shear{1, shears[0], shears[1], 0, 1, shears[2], 0, 0, 1};
        const Mat3d scale{scales[0], 0, 0, 0, scales[1], 0, 0, 0, scales[2]};
        const Mat3d a = multiply(multiply(rz, multiply(ry, rx)), multiply(shear, scale));
        return start ? multiply(a, *start) : a;
    }
};

// Eight fixed fibers against one moving fiber: the MDF of each pair. The
// fixed points are laid out point-major ([k][fiber], `stride` fibers per
// point); the moving fiber's K points are consecutive. Both paths round the
// same operations in the same order, and square roots are correctly
// rounded, so they give the same bits.
void mdfBlockPortable(const float* fx, const float* fy, const float* fz, std::size_t stride, const float* mx,
                      const float* my, const float* mz, int k, float* out) {
    // Both orientations of the moving fiber are summed, and MDF takes the smaller of the two sums.
    float direct[kLanes] = {}, flipped[kLanes] = {};
    for (int p = 0; p < k; ++p) {
        const std::size_t row = static_cast<std::size_t>(p) * stride;
        // Point p of the fixed fiber is paired with point k-1-p of the reversed moving fiber.
        const int q = k - 1 - p;
        for (int l = 0; l < kLanes; ++l) {
            const float dx = fx[row + l] - mx[p], dy = fy[row + l] - my[p], dz = fz[row + l] - mz[p];
            // `(dx²+dy²)+dz²` uses the same grouping as the AVX2 path, which keeps the two
            // kernels' results bit for bit equal.
            direct[l] += std::sqrt((dx * dx + dy * dy) + dz * dz);
            const float ex = fx[row + l] - mx[q], ey = fy[row + l] - my[q], ez = fz[row + l] - mz[q];
            flipped[l] += std::sqrt((ex * ex + ey * ey) + ez * ez);
        }
    }
    const float count = static_cast<float>(k);
    // Example with k = 3: a direct sum of 6 and a flipped sum of 4.5 give 4.5 / 3 = 1.5 for that
    // lane.
    for (int l = 0; l < kLanes; ++l) out[l] = (flipped[l] < direct[l] ? flipped[l] : direct[l]) / count;
}

#ifdef VARDEL_HAVE_X86
// The target attribute lets this one function use AVX2 without enabling it for the whole build.
__attribute__((target("avx2"))) void mdfBlockAvx2(const float* fx, const float* fy, const float* fz,
                                                   std::size_t stride, const float* mx, const float* my,
                                                   const float* mz, int k, float* out) {
    __m256 direct = _mm256_setzero_ps(), flipped = _mm256_setzero_ps();
    for (int p = 0; p < k; ++p) {
        const std::size_t row = static_cast<std::size_t>(p) * stride;
        const int q = k - 1 - p;
        // Point-major layout puts point p of eight consecutive fixed fibers side by side, so one
        // unaligned load fetches a coordinate for all eight lanes.
        const __m256 x = _mm256_loadu_ps(fx + row), y = _mm256_loadu_ps(fy + row), z = _mm256_loadu_ps(fz + row);
        const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(mx[p]));
        const __m256 dy = _mm256_sub_ps(y, _mm256_set1_ps(my[p]));
        const __m256 dz = _mm256_sub_ps(z, _mm256_set1_ps(mz[p]));
        direct = _mm256_add_ps(direct, _mm256_sqrt_ps(_mm256_add_ps(
                                           _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)),
                                           _mm256_mul_ps(dz, dz))));
        const __m256 ex = _mm256_sub_ps(x, _mm256_set1_ps(mx[q]));
        const __m256 ey = _mm256_sub_ps(y, _mm256_set1_ps(my[q]));
        const __m256 ez = _mm256_sub_ps(z, _mm256_set1_ps(mz[q]));
        flipped = _mm256_add_ps(flipped, _mm256_sqrt_ps(_mm256_add_ps(
                                             _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)),
                                             _mm256_mul_ps(ez, ez))));
    }
    // min(flipped, direct) keeps direct on ties, as the portable path does.
    const __m256 best = _mm256_blendv_ps(direct, flipped, _mm256_cmp_ps(flipped, direct, _CMP_LT_OQ));
    // Dividing each lane by k turns the sum into the mean point distance.
    _mm256_storeu_ps(out, _mm256_div_ps(best, _mm256_set1_ps(static_cast<float>(k))));
}
#endif

using MdfBlock = void (*)(const float*, const float*, const float*, std::size_t, const float*, const float*,
                          const float*, int, float*);

// Called once, when a `Level` is constructed, and not on every evaluation.
MdfBlock chooseMdfBlock() {
#ifdef VARDEL_HAVE_X86
    if (avx2Available()) return mdfBlockAvx2;
#endif
    return mdfBlockPortable;
}

// One resolution of the problem: both samples resampled to K points and
// centred on the fine sample's centroids.
class Level {
public:
    // Fixed and moving fibers are resampled to `points` points here, once, so each later `cost`
    // call only transforms and compares.
    Level(const std::vector<const Fiber*>& fixed, const std::vector<const Fiber*>& moving, int points,
          const Point& fixedCentre, const Point& movingCentre, int threads)
        : k_(points), fixedCount_(static_cast<int>(fixed.size())), movingCount_(static_cast<int>(moving.size())),
          threads_(threads), block_(chooseMdfBlock()) {
        // Rounds the fixed count up to whole blocks; for example, 13 fixed fibers give a stride of
        // 16, with 3 padding lanes.
        stride_ = static_cast<std::size_t>((fixedCount_ + kLanes - 1) / kLanes * kLanes);
        const std::size_t kk = static_cast<std::size_t>(k_);
        // Padding lanes stay at zero. Their results land in table rows at or beyond `fixedCount_`,
        // which `cost` never reads.
        fx_.assign(kk * stride_, 0.0f);
        fy_.assign(kk * stride_, 0.0f);
        fz_.assign(kk * stride_, 0.0f);
        for (int f = 0; f < fixedCount_; ++f) {
            const std::vector<Vec3> r = resampleFiber(fixed[static_cast<std::size_t>(f)]->points, k_);
            for (int p = 0; p < k_; ++p) {
                // Coordinate of point p of fixed fiber f at p·stride + f, the layout the kernels
                // read.
                const std::size_t at = static_cast<std::size_t>(p) * stride_ + static_cast<std::size_t>(f);
                fx_[at] = static_cast<float>(r[static_cast<std::size_t>(p)].x - fixedCentre.x);
                fy_[at] = static_cast<float>(r[static_cast<std::size_t>(p)].y - fixedCentre.y);
                fz_[at] = static_cast<float>(r[static_cast<std::size_t>(p)].z - fixedCentre.z);
            }
        }
        // Moving points are stored fiber by fiber, K consecutive points each, which gives the
        // contiguous mx/my/mz slices the kernel expects.
        const std::size_t movingPoints = static_cast<std::size_t>(movingCount_) * kk;
        moving_.resize(movingPoints);
        for (int m = 0; m < movingCount_; ++m) {
            const std::vector<Vec3> r = resampleFiber(moving[static_cast<std::size_t>(m)]->points, k_);
            for (int p = 0; p < k_; ++p)
                moving_[static_cast<std::size_t>(m) * kk + static_cast<std::size_t>(p)] = {
                    r[static_cast<std::size_t>(p)].x - movingCentre.x, r[static_cast<std::size_t>(p)].y - movingCentre.y,
                    r[static_cast<std::size_t>(p)].z - movingCentre.z};
        }
        // Scratch space rewritten by every `cost` call. Because of it `cost` is not const, and two
        // calls on one `Level` must not overlap.
        mx_.resize(movingPoints);
        my_.resize(movingPoints);
        mz_.resize(movingPoints);
        // `stride_` rows, one per fixed fiber including the padding, with `movingCount_` columns
        // each.
        table_.resize(stride_ * static_cast<std::size_t>(movingCount_));
    }

    // The cost with the centred moving points mapped by p -> a p + t.
    double cost(const Mat3d& a, const std::array<double, 3>& t) {
        // The map is applied in double precision and only the result is rounded to float.
        for (std::size_t i = 0; i < moving_.size(); ++i) {
            const Point& p = moving_[i];
            mx_[i] = static_cast<float>(a[0] * p.x + a[1] * p.y + a[2] * p.z + t[0]);
            my_[i] = static_cast<float>(a[3] * p.x + a[4] * p.y + a[5] * p.z + t[1]);
            mz_[i] = static_cast<float>(a[6] * p.x + a[7] * p.y + a[8] * p.z + t[2]);
        }
        const int blocks = static_cast<int>(stride_ / kLanes);
        // Each block writes only its own eight rows of `table_`, so blocks run on different
        // threads never write the same entries. The first argument is ignored.
        auto blockRow = [&](int, int b) {
            const std::size_t f0 = static_cast<std::size_t>(b) * kLanes;
            float* out = table_.data() + f0 * static_cast<std::size_t>(movingCount_);
            float lanes[kLanes];
            for (int m = 0; m < movingCount_; ++m) {
                const std::size_t at = static_cast<std::size_t>(m) * static_cast<std::size_t>(k_);
                block_(fx_.data() + f0, fy_.data() + f0, fz_.data() + f0, stride_, mx_.data() + at, my_.data() + at,
                       mz_.data() + at, k_, lanes);
                // Lane l is fixed fiber f0 + l: the block's rows, column m.
                for (int l = 0; l < kLanes; ++l)
                    out[static_cast<std::size_t>(l) * static_cast<std::size_t>(movingCount_) +
                        static_cast<std::size_t>(m)] = lanes[l];
            }
        };
        // Small problems are not worth starting threads for.
        const uint64_t work = static_cast<uint64_t>(stride_) * static_cast<uint64_t>(movingCount_) *
                              static_cast<uint64_t>(k_);
        // Example: a stride of 16 with 100 moving fibers of 20 points is 32000 units of work,
        // below 200000, so it runs serially.
        if (threads_ == 1 || work < 200000) {
            for (int b = 0; b < blocks; ++b) blockRow(0, b);
        } else {
            NoProgress quiet;
            // Every block costs the same: eight fixed fibers against all moving ones.
            const std::vector<uint64_t> rowCost(static_cast<std::size_t>(blocks), 1);
            parallelRows(blocks, rowCost, quiet, threads_, [](int) {}, blockRow);
        }
        // Minima and sums in a fixed order, whatever the threads did.
        double rows = 0.0;
        // columnMin[m] ends as moving fiber m's closest fixed fiber. `best` gives each fixed fiber
        // its closest moving fiber. Only the first `fixedCount_` rows are scanned, so padding
        // lanes never count.
        std::vector<float> columnMin(static_cast<std::size_t>(movingCount_), HUGE_VALF);
        for (int f = 0; f < fixedCount_; ++f) {
            const float* row = table_.data() + static_cast<std::size_t>(f) * static_cast<std::size_t>(movingCount_);
            float best = HUGE_VALF;
            for (int m = 0; m < movingCount_; ++m) {
                best = std::min(best, row[m]);
                columnMin[static_cast<std::size_t>(m)] = std::min(columnMin[static_cast<std::size_t>(m)], row[m]);
            }
            rows += best;
        }
        double columns = 0.0;
        for (const float v : columnMin) columns += v;
        // Mean of the two directed means. Example: fixed row minima 1 and 3 average to 2; four
        // moving column minima summing to 4 average to 1; the cost is 1.5.
        return 0.5 * (rows / fixedCount_ + columns / movingCount_);
    }

private:
    int k_;
    int fixedCount_;
    int movingCount_;
    int threads_;
    MdfBlock block_;
    std::size_t stride_ = 0;
    std::vector<float> fx_, fy_, fz_;
    std::vector<Point> moving_;
    std::vector<float> mx_, my_, mz_;
    // Filled block by block by `blockRow`, then reduced serially, so threading never changes the
    // result.
    std::vector<float> table_;  // fixed x moving, rows padded to whole blocks
};

// Listed in the order they run: each stage frees more of the twelve parameters than the one
// before.
enum class Stage { Translation, Rigid, Similarity, Scaling, PointMap };

// `fine` selects which `Level` evaluates the stage. The progress fields are this stage's fractions
// of the whole run when a single start is used.
struct StagePlan {
    Stage stage;
    bool fine;
    double progressFrom, progressTo;
};

// Coarse stages are several times cheaper per evaluation than fine ones.
constexpr StagePlan kStages[] = {
    {Stage::Translation, false, 0.00, 0.03}, {Stage::Rigid, false, 0.03, 0.10},
    {Stage::Similarity, false, 0.10, 0.18},  {Stage::Scaling, true, 0.18, 0.50},
    {Stage::PointMap, true, 0.50, 1.00},
};

// The free parameters of a stage, as Powell sees them: steps of 1 are a
// sensible first move (translationStep data units, 2 degrees, 0.02 of scale
// or shear).
class StageMap {
public:
    // `base` is the previous stage's result. At u = 0, `expand` returns base (after clamping),
    // except in Similarity, which first sets every axis to the mean scale.
    StageMap(Stage stage, const Parameters& base, double translationStep)
        : stage_(stage), base_(base), translationStep_(translationStep) {}

    // Translation has 3 parameters; Rigid adds 3 angles; Similarity adds 1 shared scale; Scaling
    // has 3 separate scales in its place; PointMap adds 3 shears, for 12.
    int size() const {
        switch (stage_) {
            case Stage::Translation: return 3;
            case Stage::Rigid: return 6;
            case Stage::Similarity: return 7;
            case Stage::Scaling: return 9;
            case Stage::PointMap: return 12;
        }
        return 0;
    }
    Parameters expand(const std::vector<double>& u) const {
        Parameters p = base_;
        // Example: with translationStep_ = 2, u[0] = 1.5 moves the x translation 3 units from
        // base.
        for (int i = 0; i < 3; ++i) p.t[i] = base_.t[i] + translationStep_ * u[i];
        if (stage_ == Stage::Translation) return p;
        for (int i = 0; i < 3; ++i) p.angles[i] = base_.angles[i] + 2.0 * u[3 + i];
        // Example: base scales 1.0, 1.1 and 1.2 have a mean of 1.1; with u[6] = 2 every axis gets
        // 1.14. Rigid leaves scales and shears as base has them.
        if (stage_ == Stage::Similarity) {
            // One scale for all axes, starting from their mean.
            const double mean = (base_.scales[0] + base_.scales[1] + base_.scales[2]) / 3.0;
            for (int i = 0; i < 3; ++i) p.scales[i] = mean + 0.02 * u[6];
        } else if (stage_ == Stage::Scaling || stage_ == Stage::PointMap) {
            for (int i = 0; i < 3; ++i) p.scales[i] = base_.scales[i] + 0.02 * u[6 + i];
        }
        if (stage_ == Stage::PointMap)
            for (int i = 0; i < 3; ++i) p.shears[i] = base_.shears[i] + 0.02 * u[9 + i];
        // Clamping here also bounds what the next stage receives as its base.
        p.clampToBounds();
        return p;
    }

private:
    Stage stage_;
    Parameters base_;
    double translationStep_;
};

// Shows progress at most every 30 ms: the host may redraw a dialog on
// every call.
class ThrottledProgress {
public:
    explicit ThrottledProgress(Progress& progress) : progress_(progress) {}
    bool update(double fraction) {
        const auto now = std::chrono::steady_clock::now();
        // Within 30 ms of the last call that reached the host, the previous answer is returned
        // without asking again. Once the host cancels, every later call returns false.
        if (shown_ && now - last_ < std::chrono::milliseconds(30)) return !cancelled_;
        shown_ = true;
        last_ = now;
        if (!progress_.update(fraction)) cancelled_ = true;
        return !cancelled_;
    }

private:
    Progress& progress_;
    bool shown_ = false;
    bool cancelled_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Fills a 3 x 4 row-major map [A | shift] with shift = cF + t − A·cM. Example: with A the identity
// and t = cM − cF the shift is 0, which gives the identity map.
PointMap affineOf(const Parameters& p, const Point& fixedCentre, const Point& movingCentre) {
    const Mat3d a = p.linear();
    // p' = A (p - cM) + cF + t
    PointMap map{};
    const double c[3] = {movingCentre.x, movingCentre.y, movingCentre.z};
    const double f[3] = {fixedCentre.x, fixedCentre.y, fixedCentre.z};
    for (int i = 0; i < 3; ++i) {
        double shift = f[i] + p.t[static_cast<std::size_t>(i)];
        for (int j = 0; j < 3; ++j) {
            map[static_cast<std::size_t>(i * 4 + j)] = a[static_cast<std::size_t>(i * 3 + j)];
            shift -= a[static_cast<std::size_t>(i * 3 + j)] * c[j];
        }
        map[static_cast<std::size_t>(i * 4 + 3)] = shift;
    }
    return map;
}

// The initial maps of the multi-start search, in the order tried.
std::vector<Mat3d> initialMaps(bool multiStart) {
    // With multi-start, eight maps are returned: the identity, ±30 degrees about each axis in
    // turn, and a mirror in x.
    std::vector<Mat3d> maps;
    if (!multiStart) return {Mat3d{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    maps.push_back(Mat3d{1, 0, 0, 0, 1, 0, 0, 0, 1});
    for (int axis = 0; axis < 3; ++axis)
        for (const double degrees : {-30.0, 30.0}) {
            Parameters p;
            p.angles[static_cast<std::size_t>(axis)] = degrees;
            maps.push_back(p.linear());
        }
    // A mirror has determinant −1. No angles, scales (at least 0.6) or shears of `Parameters` can
    // reach it, so it is only ever tried as a start.
    maps.push_back(Mat3d{-1, 0, 0, 0, 1, 0, 0, 0, 1});
    return maps;
}

// Root mean square distance of the centred fixed sample from its centroid:
// the size against which translation steps are taken.
double spread(const std::vector<const Fiber*>& fibers, int points, const Point& centre) {
    // Every fiber contributes `points` resampled points, as in `centroid`.
    double sum = 0.0;
    std::size_t n = 0;
    for (const Fiber* f : fibers)
        for (const Vec3& p : resampleFiber(f->points, points)) {
            const double dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
            sum += dx * dx + dy * dy + dz * dz;
            ++n;
        }
    // Returns 0 without points; `registerStreamlines` floors the resulting step.
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

}  // namespace

// Returns `count` points evenly spaced by arc length, with the first and last input points kept
// exactly. Example: points at x = 0, 1 and 4 with count 3 give x = 0, then s = 2 on segment 1–4
// with w = 1/3 (x = 2), then 4.
std::vector<Vec3> resampleFiber(const std::vector<Vec3>& points, int count) {
    std::vector<Vec3> out;
    if (points.empty() || count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    std::vector<double> along(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
        const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
        const double dz = static_cast<double>(points[i].z) - points[i - 1].z;
        along[i] = along[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const double total = along.back();
    // For a fiber of zero or non-finite length, or `count` == 1, every output is a copy of the
    // first point.
    if (!(total > 0.0) || count == 1) {
        out.assign(static_cast<std::size_t>(count), points.front());
        return out;
    }
    std::size_t segment = 1;
    for (int k = 0; k < count; ++k) {
        if (k == count - 1) {
            out.push_back(points.back());
            break;
        }
        const double s = total * k / (count - 1);
        while (segment + 1 < points.size() && along[segment] < s) ++segment;
        const double length = along[segment] - along[segment - 1];
        const double w = length > 0.0 ? (s - along[segment - 1]) / length : 0.0;
        const Vec3& a = points[segment - 1];
        const Vec3& b = points[segment];
        out.push_back({static_cast<float>(a.x + w * (static_cast<double>(b.x) - a.x)),
                       static_cast<float>(a.y + w * (static_cast<double>(b.y) - a.y)),
                       static_cast<float>(a.z + w * (static_cast<double>(b.z) - a.z))});
    }
    return out;
}

// The same symmetric cost as registration, at the identity and without centring (both centres at
// the origin). Returns HUGE_VAL when either side has no fiber with points.
double meanClosestFiberDistance(const std::vector<Fiber>& a, const std::vector<Fiber>& b, int points, int maxFibers) {
    const std::vector<const Fiber*> fa = sample(a, maxFibers);
    const std::vector<const Fiber*> fb = sample(b, maxFibers);
    if (fa.empty() || fb.empty()) return HUGE_VAL;
    Level level(fa, fb, points, Point{}, Point{}, 0);
    return level.cost(Mat3d{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.0, 0.0, 0.0});
}

RegistrationResult registerStreamlines(const std::vector<Fiber>& fixed, const std::vector<Fiber>& moving,
                                       Progress& progress, const RegistrationOptions& options) {
    RegistrationResult result;
    // The fixed sample is checked first, so when both samples are empty the message names the left
    // set.
    const std::vector<const Fiber*> fineFixed = sample(fixed, options.fineFibers);
    const std::vector<const Fiber*> fineMoving = sample(moving, options.fineFibers);
    if (fineFixed.empty() || fineMoving.empty()) {
        result.outcome = Outcome::failed(fineFixed.empty() ? "The left data set has no fiber with points."
                                                           : "The right data set has no fiber with points.");
        return result;
    }
    // Both levels share the fine sample's centroids, so coarse and fine costs are measured in one
    // frame and a stage's parameters carry over to the next.
    const Point fixedCentre = centroid(fineFixed, options.finePoints);
    const Point movingCentre = centroid(fineMoving, options.finePoints);
    Level fine(fineFixed, fineMoving, options.finePoints, fixedCentre, movingCentre, options.threads);
    Level coarse(sample(fixed, options.coarseFibers), sample(moving, options.coarseFibers), options.coarsePoints,
                 fixedCentre, movingCentre, options.threads);

    // As they lie: the identity, which in centred terms is a shift by the
    // difference of the centroids.
    const std::array<double, 3> asTheyLie{movingCentre.x - fixedCentre.x, movingCentre.y - fixedCentre.y,
                                          movingCentre.z - fixedCentre.z};
    const Mat3d identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // In centred terms the sets as they lie are the identity plus a shift of cM − cF; this is the
    // baseline the result must beat.
    result.initialDistance = fine.cost(identity, asTheyLie);

    // Translation step of 5 % of the fixed sample's RMS spread; for example, a spread of 40 gives
    // steps of 2. The floor keeps the step nonzero for a sample collapsed onto its centroid.
    const double step = std::max(0.05 * spread(fineFixed, options.finePoints, fixedCentre), 1e-6);
    ThrottledProgress shown(progress);
    // Runs one stage from `from`, its progress mapped onto [lo, hi] of the
    // whole; empty when cancelled.
    auto runStage = [&](const StagePlan& plan, const Parameters& from, double lo,
                        double hi) -> std::optional<Parameters> {
        Level& level = plan.fine ? fine : coarse;
        const StageMap map(plan.stage, from, step);
        PowellOptions powell;
        // Fine stages get a tighter tolerance and more evaluations; each fine evaluation also
        // costs more.
        powell.xtol = plan.fine ? 2e-3 : 1e-2;
        powell.maxEvaluations = plan.fine ? 1500 : 600;
        int evaluations = 0;
        auto f = [&](const std::vector<double>& u) {
            const Parameters p = map.expand(u);
            ++evaluations;
            return level.cost(p.linear(), p.t);
        };
        auto keepGoing = [&] {
            // `within` is capped at 1, so a stage never reports past its `hi`.
            const double within = std::min(1.0, static_cast<double>(evaluations) / powell.maxEvaluations);
            return shown.update(lo + (hi - lo) * within);
        };
        const PowellResult r =
            minimisePowell(f, std::vector<double>(static_cast<std::size_t>(map.size()), 0.0), powell, keepGoing);
        // Evaluations are counted even for a stage that was cancelled.
        result.evaluations += r.evaluations;
        if (r.stopped) return std::nullopt;
        // `expand` returns clamped parameters, so the next stage starts inside the bounds.
        return map.expand(r.x);
    };

    // The coarse translation and rigid stages from every start; the later
    // stages from the best. One start keeps the stages' own progress
    // shares; several share the first 40 % among them.
    const std::vector<Mat3d> starts = initialMaps(options.multiStart);
    // The stages run from every start: Translation and Rigid.
    constexpr std::size_t kSearchStages = 2;
    // With one start, the search ends at Rigid's 0.10 and the stages keep their own shares. With
    // several starts, the search takes the first 40 %.
    const double searchEnd = starts.size() > 1 ? 0.4 : kStages[kSearchStages - 1].progressTo;
    const double refineFrom = kStages[kSearchStages].progressFrom;
    // Maps kStages fractions from [0.10, 1] onto [searchEnd, 1]. Example with searchEnd 0.4:
    // Scaling's 0.18 becomes 0.4 + 0.08 · 0.6 / 0.9 ≈ 0.453.
    auto refineShare = [&](double v) { return searchEnd + (v - refineFrom) * (1.0 - searchEnd) / (1.0 - refineFrom); };
    Parameters current;
    double bestCost = HUGE_VAL;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        Parameters p;
        // Start 0 leaves `start` empty, which is the identity, the same as initialMaps()[0].
        if (s > 0) p.start = starts[s];
        for (std::size_t k = 0; k < kSearchStages; ++k) {
            const StagePlan& plan = kStages[k];
            // Each start gets an equal slice of [0, searchEnd]. Example: 8 starts, s = 2, Rigid:
            // lo = 0.4 · (2 + 0.3) / 8 = 0.115 and hi = 0.4 · 3 / 8 = 0.15.
            const double lo = starts.size() > 1 ? searchEnd * (s + plan.progressFrom / kStages[1].progressTo) /
                                                      static_cast<double>(starts.size())
                                                : plan.progressFrom;
            const double hi = starts.size() > 1 ? searchEnd * (s + plan.progressTo / kStages[1].progressTo) /
                                                      static_cast<double>(starts.size())
                                                : plan.progressTo;
            const std::optional<Parameters> next = runStage(plan, p, lo, hi);
            if (!next) {
                result.outcome = Outcome::cancelled();
                return result;
            }
            p = *next;
        }
        // A single start goes straight to refinement, with no comparison.
        if (starts.size() == 1) {
            current = p;
            break;
        }
        // Starts are compared on the coarse level. The strict `<` keeps the earliest start on
        // ties, and `result.start` records which start won.
        const double c = coarse.cost(p.linear(), p.t);
        if (c < bestCost) {
            bestCost = c;
            current = p;
            result.start = static_cast<int>(s);
        }
    }
    // The later stages refine only the best start, on the fine level except where a plan says
    // otherwise.
    for (std::size_t k = kSearchStages; k < std::size(kStages); ++k) {
        const StagePlan& plan = kStages[k];
        const std::optional<Parameters> next =
            runStage(plan, current, refineShare(plan.progressFrom), refineShare(plan.progressTo));
        if (!next) {
            result.outcome = Outcome::cancelled();
            return result;
        }
        current = *next;
    }
    // This update bypasses the 30 ms throttle, so the host always sees 1.0 and gets a final chance
    // to cancel.
    if (!progress.update(1.0)) {
        result.outcome = Outcome::cancelled();
        return result;
    }

    result.finalDistance = fine.cost(current.linear(), current.t);
    // A map is kept only if it strictly improves on the sets as they lie; otherwise the identity
    // is returned. Either way, finalDistance never exceeds initialDistance.
    if (result.finalDistance < result.initialDistance) {
        result.map = affineOf(current, fixedCentre, movingCentre);
    } else {
        result.map = kIdentityPointMap;
        result.finalDistance = result.initialDistance;
    }
    result.outcome = Outcome::done();
    return result;
}

RegistrationResult autoAlignAtlas(const FiberSet& left, FiberSet& right, Progress& progress,
                                  const RegistrationOptions& options) {
    RegistrationResult result;
    // The right set is checked first, so when both are empty the message names the right set.
    if (right.fiberCount() == 0) {
        result.outcome = Outcome::failed(kNoRightSetMessage);
        return result;
    }
    if (left.fiberCount() == 0) {
        result.outcome = Outcome::failed(kNoLeftSetMessage);
        return result;
    }
    // The right set moves onto the left. On failure or cancellation the right set is left
    // unchanged.
    result = registerStreamlines(left.fibers, right.fibers, progress, options);
    if (!result.outcome.ok()) return result;
    applyAffine(right, result.map);
    // Spread is measured after mapping, on the moved right set.
    result.bundleSpread = classSpread(right);
    result.doubtful =
        result.bundleSpread > 0.0 && result.finalDistance > kDoubtfulAlignmentFactor * result.bundleSpread;
    return result;
}

// Mean MDF over all pairs within each class, at most `perClass` sampled fibers per class. Pairs
// are pooled across classes, so a class weighs by its pair count, not by one vote.
double classSpread(const FiberSet& set, int perClass) {
    constexpr int kPoints = 20;
    std::map<int32_t, std::vector<Fiber>> classes;
    // Only indices present in both fibers and labels are read. Fibers with negative labels or
    // without points are skipped.
    for (std::size_t i = 0; i < set.fibers.size() && i < set.labels.size(); ++i)
        if (set.labels[i] >= 0 && !set.fibers[i].points.empty()) {
            Fiber f;
            f.points = set.fibers[i].points;
            classes[set.labels[i]].push_back(std::move(f));
        }
    double sum = 0.0;
    double pairs = 0.0;
    for (const auto& [c, members] : classes) {
        const std::vector<const Fiber*> chosen = sample(members, perClass);
        std::vector<float> flat;
        // Each chosen fiber takes 3·kPoints floats, x, y, z interleaved, so fiber a starts at
        // a·3·kPoints.
        flat.reserve(chosen.size() * 3 * kPoints);
        for (const Fiber* f : chosen)
            for (const Vec3& p : resampleFiber(f->points, kPoints)) flat.insert(flat.end(), {p.x, p.y, p.z});
        for (std::size_t a = 0; a < chosen.size(); ++a)
            for (std::size_t b = a + 1; b < chosen.size(); ++b) {
                sum += mdfDistance(flat.data() + a * 3 * kPoints, flat.data() + b * 3 * kPoints, kPoints);
                pairs += 1.0;
            }
    }
    // Returns 0 when no class has two usable fibers.
    return pairs > 0.0 ? sum / pairs : 0.0;
}

std::optional<std::string> alignmentWarning(const RegistrationResult& result) {
    // Doubtful results always have bundleSpread > 0, so the ratio in the message is finite.
    if (!result.doubtful) return std::nullopt;
    // `snprintf` cuts the message at 399 characters and always terminates it.
    char text[400];
    std::snprintf(text, sizeof text,
                  "Auto Align: even the best map leaves the data sets %.3g apart on average, %.1f times the "
                  "spread of the atlas's own bundles (%.3g). The atlas may lie on the wrong side, or belong to "
                  "other data: please check the overlay before \"Perform\".",
                  result.finalDistance, result.finalDistance / result.bundleSpread, result.bundleSpread);
    return std::string(text);
}

}  // namespace vardel
