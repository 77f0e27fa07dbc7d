#include "analysis/distance_matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "analysis/distance_kernel.h"
#include "analysis/memory_guard.h"
#include "common/progress.h"

namespace vardel {
namespace {

// Base tables and the derived one exist at the same time.
constexpr int kTablesAtOnce = 4;

float profileValue(const std::vector<float>& profile, std::size_t k) {
    return k < profile.size() ? profile[k] : 0.0f;
}

// A fiber without points has no closest point: its entries come back as
// FLT_MAX (and a far-off pair can overflow to infinity). Such an entry would
// become the maximum that normaliseMinMax divides by, crushing every real
// distance to 0; it takes the largest real distance of the table instead,
// so the fiber lies as far from the others as the farthest pair.
void replaceUnreachable(std::vector<float>& table, int n) {
    float largest = 0.0f;
    for (const float v : table)
        if (v < FLT_MAX && v > largest) largest = v;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float& v = table[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)];
            if (i != j && !(v < FLT_MAX)) v = largest;
        }
}

Outcome buildProfileTable(const std::vector<Fiber>& fibers, std::vector<float>& table,
                          Progress& progress) {
    const int n = static_cast<int>(fibers.size());
    const std::size_t nn = static_cast<std::size_t>(n);
    table.assign(nn * nn, 0.0f);
    const std::vector<uint64_t> rowCost(nn, nn);
    const bool finished = parallelRows(
        n, rowCost, progress, 0, [](int) {},
        [&](int, int i) {
            for (int j = 0; j < n; ++j)
                if (i != j)
                    table[static_cast<std::size_t>(i) * nn + static_cast<std::size_t>(j)] =
                        curvatureProfileDistance(fibers[static_cast<std::size_t>(i)],
                                                 fibers[static_cast<std::size_t>(j)]);
        });
    return finished ? Outcome::done() : Outcome::cancelled();
}

bool isSquareOf(const std::vector<float>& table, int n) {
    return table.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
}

}  // namespace

DistanceMethod distanceMethodFromComboIndex(int index) {
    switch (index) {
    case 0: return DistanceMean;
    case 1: return DistanceWeighted;
    case 2: return DistanceMin;
    case 3: return DistanceMax;
    default: return DistanceNone;
    }
}

float closestPointDistance(const Vec3& p, const Fiber& b) {
    float best = FLT_MAX;
    for (const Vec3& q : b.points) {
        const float dx = p.x - q.x;
        const float dy = p.y - q.y;
        const float dz = p.z - q.z;
        const float d = std::sqrt((dx * dx + dy * dy) + dz * dz);
        if (d < best) best = d;
    }
    return best;
}

// A fiber without points is at FLT_MAX from every fiber and every fiber is
// at FLT_MAX from it: with no point there is nothing to be close to, and
// the mean over no points would be 0/0.
float meanClosestPointDistance(const Fiber& a, const Fiber& b) {
    if (a.points.empty() || b.points.empty()) return FLT_MAX;
    float sum = 0.0f;
    for (const Vec3& p : a.points) sum += closestPointDistance(p, b);
    return sum / static_cast<float>(a.points.size());
}

// Profiles are 20 values once computed; a fiber whose profile is shorter
// (or was never computed) reads as zeros past its end, so that both orders
// of a pair compare the same number of values and nothing is read out of
// range.
float curvatureProfileDistance(const Fiber& a, const Fiber& b) {
    const std::size_t n = std::max(a.curvatureProfile.size(), b.curvatureProfile.size());
    float forward = 0.0f;
    float backward = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        const float ak = profileValue(a.curvatureProfile, k);
        forward += std::fabs(ak - profileValue(b.curvatureProfile, k));
        backward += std::fabs(ak - profileValue(b.curvatureProfile, n - 1 - k));
    }
    return backward < forward ? backward : forward;
}

// A table without spread (a single fiber, or every fiber alike) has no
// scale to divide by: every entry becomes 0.
void normaliseMinMax(std::vector<float>& table) {
    float lo = FLT_MAX;
    float hi = 0.0f;
    for (const float v : table) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    const float spread = hi - lo;
    if (!(spread > 0.0f)) {
        std::fill(table.begin(), table.end(), 0.0f);
        return;
    }
    for (float& v : table) v = (v - lo) / spread;
}

Outcome buildBaseTables(FiberSet& set, Progress& progress) {
    const int n = set.fiberCount();
    if (Outcome fit = checkTablesFit(n, kTablesAtOnce); !fit.ok()) return fit;
    const std::size_t nn = static_cast<std::size_t>(n);

    // A kept table must still describe this fiber list.
    const bool keep = set.distancesValid && isSquareOf(set.closestPointDistances, n);

    // Everything is built aside and installed only when complete, so that a
    // cancel leaves the set exactly as it was.
    std::vector<float> closest;
    if (!keep) {
        ProgressShare share(progress, 0.0, 0.9);
        if (!computeClosestPointTable(set.fibers, closest, share)) return Outcome::cancelled();
        replaceUnreachable(closest, n);
    }
    std::vector<float> profile;
    ProgressShare profileShare(progress, keep ? 0.0 : 0.9, 1.0);
    if (Outcome built = buildProfileTable(set.fibers, profile, profileShare); !built.ok())
        return built;
    std::vector<float> fa(nn * nn);
    for (std::size_t i = 0; i < nn; ++i)
        for (std::size_t j = 0; j < nn; ++j)
            fa[i * nn + j] = std::fabs(set.fibers[i].meanFA - set.fibers[j].meanFA);

    if (!keep) set.closestPointDistances = std::move(closest);
    set.profileDistances = std::move(profile);
    set.faDistances = std::move(fa);
    normaliseMinMax(set.closestPointDistances);
    normaliseMinMax(set.profileDistances);
    set.distancesValid = 1;
    return Outcome::done();
}

// DistanceNone (no definition chosen) derives the Mean table, the definition
// the loaders use, so that a derived table always describes the fibers.
// Tables that do not match the fiber list leave no distance matrix at all.
void deriveCombinedDistances(FiberSet& set, DistanceMethod method, float alpha, float beta) {
    const int n = set.fiberCount();
    const std::size_t nn = static_cast<std::size_t>(n);
    const std::vector<float>& m = set.closestPointDistances;
    const std::vector<float>& f = set.faDistances;
    const std::vector<float>& c = set.profileDistances;
    if (!isSquareOf(m, n) ||
        (method == DistanceWeighted && (!isSquareOf(f, n) || !isSquareOf(c, n)))) {
        set.combinedDistances.reset();
        return;
    }
    std::vector<float> combined(nn * nn);
    for (std::size_t i = 0; i < nn; ++i) {
        for (std::size_t j = 0; j < nn; ++j) {
            const std::size_t ij = i * nn + j;
            const std::size_t ji = j * nn + i;
            float v;
            switch (method) {
            case DistanceMin: v = m[ij] < m[ji] ? m[ij] : m[ji]; break;
            case DistanceMax: v = m[ij] > m[ji] ? m[ij] : m[ji]; break;
            case DistanceWeighted: {
                const float meanHalf = (m[ij] + m[ji]) * 0.5f;
                const float faHalf = (f[ij] + f[ji]) * 0.5f;
                const float profileHalf = (c[ij] + c[ji]) * 0.5f;
                v = meanHalf + alpha * faHalf + beta * profileHalf;
                break;
            }
            default: v = (m[ij] + m[ji]) * 0.5f; break;
            }
            combined[ij] = v;
        }
    }
    set.combinedDistances = std::move(combined);
}

Outcome checkFiniteDistances(const std::vector<float>& table, int n, const std::string& use) {
    const std::size_t nn = static_cast<std::size_t>(std::max(n, 0));
    const std::size_t total = std::min(table.size(), nn * nn);
    for (std::size_t k = 0; k < total; ++k) {
        if (std::isfinite(table[k])) continue;
        char value[32];
        std::snprintf(value, sizeof value, "%f", static_cast<double>(table[k]));
        return Outcome::failed("The distance matrix cannot be used for " + use + ": its entry [" +
                               std::to_string(k / nn) + "][" + std::to_string(k % nn) + "] is " + value +
                               ", not a finite number. Please compute or read the distance matrix again.");
    }
    return Outcome::done();
}

void deriveMean(FiberSet& set) { deriveCombinedDistances(set, DistanceMean, 0.0f, 0.0f); }

Outcome computeDistanceMatrix(FiberSet& set, DistanceMethod method, float alpha, float beta,
                              Progress& progress) {
    if (Outcome built = buildBaseTables(set, progress); !built.ok()) return built;
    deriveCombinedDistances(set, method, alpha, beta);
    return Outcome::done();
}

}  // namespace vardel
