/*
 * Tests the distance computation. buildBaseTables fills per-pair closest-point, curvature-profile
 * and FA tables, and deriveCombinedDistances forms a combined table from them for each
 * DistanceMethod. The tests also check computeClosestPointTable's kernel paths against a plain
 * reference loop, and the memory guard that refuses tables too large for the budget.
 * computeDistanceMatrix keeps the closest-point table while distancesValid is set and the fiber
 * count still matches. On cancellation or refusal it leaves every table and flag as it was. Random
 * fibers come from a fixed seed, so every run sees the same data.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "analysis/distance_kernel.h"
#include "analysis/distance_matrix.h"
#include "analysis/memory_guard.h"
#include "data/fiber_set.h"
#include "common/progress.h"

namespace vardel {
namespace {

// pointCount and profileSize are set from the vectors, so the fiber is consistent without going
// through setPoints or computeCurvature.
Fiber makeFiber(const std::vector<Vec3>& points, std::vector<float> profile = {}, float fa = 0.0f) {
    Fiber f;
    f.points = points;
    f.pointCount = static_cast<int>(points.size());
    f.curvatureProfile = std::move(profile);
    f.profileSize = static_cast<int>(f.curvatureProfile.size());
    f.meanFA = fa;
    return f;
}

// Random wiggly lines of the given lengths; every second fiber repeats a
// point so that equal distances occur.
std::vector<Fiber> randomFibers(const std::vector<int>& lengths, unsigned seed) {
    // A seeded generator keeps the fibers, and so the expected tables, identical on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-40.0f, 40.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Fiber> fibers;
    for (std::size_t f = 0; f < lengths.size(); ++f) {
        std::vector<Vec3> pts;
        Vec3 p{coord(rng), coord(rng), coord(rng)};
        for (int k = 0; k < lengths[f]; ++k) {
            pts.push_back(p);
            // An odd-indexed fiber repeats its first point, and the line below trims it back to
            // the requested length. A length of 5 thus gives 5 points whose first two are equal,
            // and a length of 1 gives a single point.
            if (f % 2 == 1 && k == 0) pts.push_back(p);
            p = {p.x + step(rng), p.y + step(rng), p.z + step(rng)};
        }
        if (static_cast<int>(pts.size()) > lengths[f]) pts.resize(static_cast<std::size_t>(lengths[f]));
        // Each fiber gets a random 20-entry profile and a random mean FA in [0, 1).
        std::vector<float> profile(20);
        for (float& v : profile) v = unit(rng);
        fibers.push_back(makeFiber(pts, profile, unit(rng)));
    }
    return fibers;
}

FiberSet setOf(std::vector<Fiber> fibers) {
    FiberSet set;
    set.fibers = std::move(fibers);
    return set;
}

// Row-major n x n lookup; the indices are widened to size_t before multiplying, so large n cannot
// overflow int.
float at(const std::vector<float>& t, int n, int i, int j) {
    return t[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)];
}

// The definition as written: one point against every point of the other
// fiber, a square root per pair, the running minimum from FLT_MAX.
std::vector<float> plainClosestPointTable(const std::vector<Fiber>& fibers) {
    const int n = static_cast<int>(fibers.size());
    std::vector<float> table(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            const Fiber& a = fibers[static_cast<std::size_t>(i)];
            const Fiber& b = fibers[static_cast<std::size_t>(j)];
            // An empty fiber on either side leaves its entry at FLT_MAX.
            float mean = FLT_MAX;
            if (!a.points.empty() && !b.points.empty()) {
                float sum = 0.0f;
                for (const Vec3& p : a.points) {
                    float best = FLT_MAX;
                    for (const Vec3& q : b.points) {
                        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                        if (d < best) best = d;
                    }
                    sum += best;
                }
                // Divides by pointCount, not points.size(); makeFiber keeps the two equal.
                mean = sum / static_cast<float>(a.pointCount);
            }
            table[static_cast<std::size_t>(i * n + j)] = mean;
        }
    return table;
}

// Compares raw bytes, which is stricter than ==: a NaN matches itself, and -0 differs from +0.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Counts its calls and cancels on the first one.
class CancelAtOnce final : public Progress {
public:
    int calls = 0;
    bool update(double) override {
        ++calls;
        return false;
    }
};

// Combo entries 0-3 map to mean, weighted, min and max; an index outside that range gives
// DistanceNone.
TEST(DistanceMatrix, ComboIndexMapsToMethodCodes) {
    const struct {
        int index;
        DistanceMethod method;
    } kCases[] = {{0, DistanceMean}, {1, DistanceWeighted}, {2, DistanceMin},
                  {3, DistanceMax},  {-1, DistanceNone},    {4, DistanceNone}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(distanceMethodFromComboIndex(c.index), c.method);
    }
}

TEST(DistanceMatrix, ClosestPointAndDirectedMean) {
    const Fiber two = makeFiber({{3, 4, 0}, {0, 0, 2}});
    // From the origin, (3, 4, 0) lies at 5 and (0, 0, 2) at 2, so the nearer distance, 2, is
    // returned.
    EXPECT_EQ(closestPointDistance({0, 0, 0}, two), 2.0f);
    EXPECT_EQ(closestPointDistance({0, 0, 0}, makeFiber({})), FLT_MAX);

    // Directed: the lone point lies on b, but b's far point is 10 away.
    const Fiber a = makeFiber({{0, 0, 0}});
    const Fiber b = makeFiber({{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(meanClosestPointDistance(a, b), 0.0f);
    // From b, point (0, 0, 0) is 0 from a and (10, 0, 0) is 10, and the two average to 5.
    EXPECT_EQ(meanClosestPointDistance(b, a), 5.0f);

    // A fiber without points has no closest point in either direction
    // (the mean from it would be 0/0).
    EXPECT_EQ(meanClosestPointDistance(makeFiber({}), b), FLT_MAX);
    EXPECT_EQ(meanClosestPointDistance(b, makeFiber({})), FLT_MAX);
}

// A copy of fiber 0, appended as fiber 2, lies at 0 from it in both directions, while the distinct
// pair stays above 0.
TEST(DistanceMatrix, IdenticalFibersAreAtZeroBothWays) {
    std::vector<Fiber> fibers = randomFibers({17, 5}, 3);
    fibers.push_back(fibers[0]);
    FiberSet set = setOf(fibers);
    NoProgress progress;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMean, 0, 0, progress).ok());
    EXPECT_EQ(at(set.closestPointDistances, 3, 0, 2), 0.0f);
    EXPECT_EQ(at(set.closestPointDistances, 3, 2, 0), 0.0f);
    EXPECT_GT(at(set.closestPointDistances, 3, 0, 1), 0.0f);
}

TEST(DistanceMatrix, ReversedFiberHasZeroProfileDistance) {
    std::vector<float> profile(20);
    // The profile k*k*0.01 compared with its own reverse gives 0 in either argument order.
    for (int k = 0; k < 20; ++k) profile[static_cast<std::size_t>(k)] = static_cast<float>(k * k) * 0.01f;
    std::vector<float> reversed(profile.rbegin(), profile.rend());
    std::vector<float> shifted = profile;
    shifted[3] += 0.5f;
    const Fiber a = makeFiber({{0, 0, 0}}, profile);
    EXPECT_EQ(curvatureProfileDistance(a, makeFiber({{0, 0, 0}}, reversed)), 0.0f);
    EXPECT_EQ(curvatureProfileDistance(makeFiber({{0, 0, 0}}, reversed), a), 0.0f);
    // Raising one entry by 0.5 gives 0.5, and an absent profile gives the sum of the entries, both
    // as a sum of absolute differences would.
    EXPECT_FLOAT_EQ(curvatureProfileDistance(a, makeFiber({{0, 0, 0}}, shifted)), 0.5f);
    // A fiber whose profile was never computed compares as a zero profile,
    // in both orders, and reads nothing out of range.
    float sum = 0.0f;
    for (const float v : profile) sum += v;
    EXPECT_FLOAT_EQ(curvatureProfileDistance(a, makeFiber({{0, 0, 0}})), sum);
    EXPECT_FLOAT_EQ(curvatureProfileDistance(makeFiber({{0, 0, 0}}), a), sum);
}

// On ten random fibers, each combined table must be symmetric with a zero diagonal. Entrywise, min
// <= mean <= max and weighted >= mean.
TEST(DistanceMatrix, MethodsOrderedSymmetricWithZeroDiagonal) {
    FiberSet set = setOf(randomFibers({12, 30, 7, 1, 44, 9, 16, 23, 5, 60}, 11));
    const int n = set.fiberCount();
    NoProgress progress;
    ASSERT_TRUE(buildBaseTables(set, progress).ok());

    std::vector<std::vector<float>> tables;
    for (const DistanceMethod m : {DistanceMean, DistanceMin, DistanceMax, DistanceWeighted}) {
        // 0.35 weights the FA half-sum and 0.8 the profile half-sum in the weighted method.
        deriveCombinedDistances(set, m, 0.35f, 0.8f);
        ASSERT_TRUE(set.combinedDistances);
        const std::vector<float>& t = *set.combinedDistances;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(at(t, n, i, i), 0.0f) << "method " << m;
            for (int j = 0; j < n; ++j) EXPECT_EQ(at(t, n, i, j), at(t, n, j, i)) << "method " << m;
        }
        tables.push_back(t);
    }
    const std::vector<float>&mean = tables[0], &min = tables[1], &max = tables[2], &weighted = tables[3];
    for (std::size_t k = 0; k < mean.size(); ++k) {
        EXPECT_LE(min[k], mean[k]);
        EXPECT_LE(mean[k], max[k]);
        // Holds because both weights are positive and the FA and profile tables are non-negative.
        EXPECT_GE(weighted[k], mean[k]);
    }
    // The weighted definition rounds each half-sum to float before weighting.
    const std::vector<float>&m = set.closestPointDistances, &f = set.faDistances, &c = set.profileDistances;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float fa = (at(f, n, i, j) + at(f, n, j, i)) * 0.5f;
            const float profile = (at(c, n, i, j) + at(c, n, j, i)) * 0.5f;
            const float expected = (at(m, n, i, j) + at(m, n, j, i)) * 0.5f + 0.35f * fa + 0.8f * profile;
            EXPECT_EQ(at(weighted, n, i, j), expected);
        }
    // With zero weights the weighted table equals the mean bit for bit, and DistanceNone also
    // yields the mean.
    deriveCombinedDistances(set, DistanceWeighted, 0.0f, 0.0f);
    EXPECT_TRUE(sameBits(*set.combinedDistances, mean));
    deriveCombinedDistances(set, DistanceNone, 0.0f, 0.0f);
    EXPECT_TRUE(sameBits(*set.combinedDistances, mean));
}

// The closest-point and profile tables are scaled so that their maximum is 1. The FA table stays
// as the raw |meanFA_i - meanFA_j|.
TEST(DistanceMatrix, BaseTablesNormalisedExceptFa) {
    FiberSet set = setOf(randomFibers({8, 3, 25, 14, 6}, 5));
    const int n = set.fiberCount();
    NoProgress progress;
    ASSERT_TRUE(buildBaseTables(set, progress).ok());
    // The reference uses the same float operations, so dividing it by its own largest value must
    // match exactly.
    const std::vector<float> raw = plainClosestPointTable(set.fibers);
    float largest = 0.0f;
    for (const float v : raw) largest = std::max(largest, v);
    for (std::size_t k = 0; k < raw.size(); ++k) EXPECT_EQ(set.closestPointDistances[k], raw[k] / largest);
    EXPECT_EQ(*std::max_element(set.profileDistances.begin(), set.profileDistances.end()), 1.0f);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(at(set.profileDistances, n, i, i), 0.0f);
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(at(set.faDistances, n, i, j),
                      std::fabs(set.fibers[static_cast<std::size_t>(i)].meanFA -
                                set.fibers[static_cast<std::size_t>(j)].meanFA));
    }
    EXPECT_EQ(set.distancesValid, 1);
}

// The minimum runs from FLT_MAX and the maximum from 0 over every entry,
// diagonal included: a loaded table need not have a zero diagonal nor be
// positive.
TEST(DistanceMatrix, NormaliseMinMaxOverAllEntries) {
    const struct {
        const char* name;
        std::vector<float> table, expected;
    } kCases[] = {
        {"zero diagonal", {0, 4, 2, 0}, {0, 1, 0.5f, 0}},
        {"diagonal sets the minimum", {2, 4, 6, 8}, {0, 2.0f / 6.0f, 4.0f / 6.0f, 1}},
        {"negative entries, maximum stays 0", {-4, -2, -1, -3}, {0, 0.5f, 0.75f, 0.25f}},
        {"no spread", {3, 3, 3, 3}, {0, 0, 0, 0}},
    };
    // {2, 4, 6, 8} has minimum 2 from the diagonal and maximum 8, so 4 maps to (4-2)/6. With
    // negatives, the maximum stays at its starting 0 and the minimum is -4, so -2 maps to (-2+4)/4
    // = 0.5. Equal entries all become 0 rather than dividing by zero.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> t = c.table;
        normaliseMinMax(t);
        EXPECT_EQ(t, c.expected);
    }
}

// With zero, one or three identical fibers, every entry is equal. Normalisation therefore leaves
// all zeros, and the combined table still has n*n entries, none at all for no fibers.
TEST(DistanceMatrix, TablesWithoutSpreadBecomeZero) {
    const struct {
        const char* name;
        std::vector<Fiber> fibers;
    } kCases[] = {
        {"no fibers", {}},
        {"one fiber", randomFibers({9}, 1)},
        {"three equal fibers", {randomFibers({6}, 2)[0], randomFibers({6}, 2)[0], randomFibers({6}, 2)[0]}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FiberSet set = setOf(c.fibers);
        NoProgress progress;
        ASSERT_TRUE(computeDistanceMatrix(set, DistanceWeighted, 1.0f, 1.0f, progress).ok());
        ASSERT_TRUE(set.combinedDistances.has_value());
        const std::size_t n2 = c.fibers.size() * c.fibers.size();
        EXPECT_EQ(set.combinedDistances->size(), n2);
        for (const auto* t : {&set.closestPointDistances, &set.profileDistances, &*set.combinedDistances})
            for (const float v : *t) EXPECT_EQ(v, 0.0f);
    }
}

// A fiber without points is inserted at index 2. Its entries normalise to 1, the same as the
// farthest real pair, and every other entry matches the four-fiber set exactly.
TEST(DistanceMatrix, FiberWithoutPointsLiesAsFarAsTheFarthestPair) {
    std::vector<Fiber> fibers = randomFibers({10, 20, 15, 4}, 8);
    FiberSet without = setOf(fibers);
    fibers.insert(fibers.begin() + 2, makeFiber({}, std::vector<float>(20, 0.0f)));
    FiberSet with = setOf(fibers);
    NoProgress progress;
    ASSERT_TRUE(buildBaseTables(without, progress).ok());
    ASSERT_TRUE(buildBaseTables(with, progress).ok());
    // The other fibers keep exactly the distances they have without it.
    const int n = 5;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float v = at(with.closestPointDistances, n, i, j);
            if (i == j) {
                EXPECT_EQ(v, 0.0f);
            } else if (i == 2 || j == 2) {
                EXPECT_EQ(v, 1.0f);
            } else {
                // Indices above 2 shift down by one to address the table without the inserted
                // fiber, so (3, 4) reads (2, 3).
                EXPECT_EQ(v, at(without.closestPointDistances, 4, i - (i > 2), j - (j > 2)));
            }
        }
}

// The closest-point table is reused while distancesValid is set and its size fits the fiber list;
// clearing the flag or adding a fiber rebuilds it.
TEST(DistanceMatrix, SecondComputeKeepsClosestPointTable) {
    FiberSet set = setOf(randomFibers({10, 12, 14, 16}, 21));
    NoProgress progress;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMean, 0, 0, progress).ok());
    const std::vector<float> first = set.closestPointDistances;

    // Moved points are not seen while the table is valid...
    for (Vec3& p : set.fibers[1].points) p.x += 7.0f;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMax, 0, 0, progress).ok());
    EXPECT_TRUE(sameBits(set.closestPointDistances, first));

    // ...and are once it is cleared.
    set.distancesValid = 0;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMax, 0, 0, progress).ok());
    EXPECT_FALSE(sameBits(set.closestPointDistances, first));

    // A table for another fiber list is never kept.
    set.fibers.push_back(set.fibers[0]);
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMean, 0, 0, progress).ok());
    // Five fibers now, so 5 x 5 = 25 entries.
    EXPECT_EQ(set.closestPointDistances.size(), 25u);
}

TEST(DistanceMatrix, LoadedTableIsKeptAndRenormalised) {
    FiberSet set = setOf(randomFibers({5, 6, 7}, 4));
    set.closestPointDistances = {0, 4, 2, 8, 0, 1, 6, 3, 0};
    set.profileDistances.assign(9, 0.0f);
    set.faDistances.assign(9, 0.0f);
    set.distancesValid = 1;
    // deriveMean averages an entry with its mirror: (0, 1) is 4 and (1, 0) is 8, giving 6, since
    // the zeroed profile and FA tables add nothing.
    deriveMean(set);
    EXPECT_EQ((*set.combinedDistances)[1], 6.0f);
    NoProgress progress;
    // The loaded table is kept and divided by its maximum 8, so 4 becomes 0.5 and 1 becomes 0.125.
    // The zeroed profile table is rebuilt.
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceMean, 0, 0, progress).ok());
    const std::vector<float> expected = {0, 0.5f, 0.25f, 1, 0, 0.125f, 0.75f, 0.375f, 0};
    EXPECT_EQ(set.closestPointDistances, expected);
    EXPECT_GT(*std::max_element(set.profileDistances.begin(), set.profileDistances.end()), 0.0f);
}

// The fiber list holds 37 random lengths between 1 and 100, with lengths 8 and 9 placed at indices
// 3 and 4, plus a duplicate, an empty fiber and a pair with huge coordinates. Each available
// kernel path must match the plain loop bit for bit with one thread and with three.
TEST(DistanceKernel, BitIdenticalToPlainLoop) {
    std::vector<int> lengths;
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> length(1, 100);
    for (int f = 0; f < 37; ++f) lengths.push_back(length(rng));
    lengths[3] = 8;
    lengths[4] = 9;
    std::vector<Fiber> fibers = randomFibers(lengths, 7);
    fibers.push_back(fibers[5]);                      // a duplicate fiber
    fibers.push_back(makeFiber({}));                  // no points
    // Differences up to 6e19 square past FLT_MAX, so these distances become infinite in float, and
    // every path must agree.
    fibers.push_back(makeFiber({{3e19f, 0, 0}, {-3e19f, 1, 0}}));  // squares overflow
    const std::vector<float> plain = plainClosestPointTable(fibers);

    // The portable path always runs; the AVX2 and AVX-512 paths run only where the CPU reports
    // them.
    std::vector<KernelPath> paths = {KernelPath::Portable};
    if (avx2Available()) paths.push_back(KernelPath::Avx2);
    if (avx512Available()) paths.push_back(KernelPath::Avx512);
    for (const KernelPath path : paths)
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << " threads " << threads);
            std::vector<float> table;
            NoProgress progress;
            ASSERT_TRUE(computeClosestPointTable(fibers, table, progress, {threads, path}));
            EXPECT_TRUE(sameBits(table, plain));
        }
    // The free function is the same definition.
    EXPECT_EQ(meanClosestPointDistance(fibers[0], fibers[1]), plain[1]);
}

// Progress cancels on its second call and records whether any call came from another thread. With
// 400 rows of 2 ms each and two workers, the cancel must stop the work before all rows are done.
TEST(DistanceKernel, ProgressOnCallingThreadAndCancelStopsHandingOutRows) {
    class CancelSecond final : public Progress {
    public:
        std::thread::id caller = std::this_thread::get_id();
        int calls = 0;
        bool otherThread = false;
        bool update(double) override {
            otherThread = otherThread || std::this_thread::get_id() != caller;
            return ++calls < 2;
        }
    } progress;
    constexpr int kRows = 400;
    std::atomic<int> done{0};
    const bool finished = parallelRows(
        kRows, std::vector<uint64_t>(kRows, 1), progress, 2, [](int workers) { EXPECT_EQ(workers, 2); },
        [&](int, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
        });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(progress.otherThread);
    EXPECT_EQ(progress.calls, 2);
    EXPECT_LT(done.load(), kRows);
}

// After one full computation, fiber 0 is moved. A cancelling progress is then tried once with the
// closest-point table marked valid and once with it needing a rebuild. Both times every table and
// the flag must equal the snapshot taken before.
TEST(DistanceMatrix, CancelLeavesEveryTableAsItWas) {
    FiberSet set = setOf(randomFibers({10, 20, 30, 40, 50}, 13));
    NoProgress progress;
    ASSERT_TRUE(computeDistanceMatrix(set, DistanceWeighted, 0.5f, 0.5f, progress).ok());
    for (Vec3& p : set.fibers[0].points) p.y -= 3.0f;
    for (const bool keepClosest : {false, true}) {
        SCOPED_TRACE(keepClosest ? "closest table kept" : "closest table rebuilt");
        set.distancesValid = keepClosest;
        const FiberSet before = set;
        CancelAtOnce cancel;
        EXPECT_EQ(computeDistanceMatrix(set, DistanceMax, 0, 0, cancel).kind, Outcome::Cancelled);
        EXPECT_GE(cancel.calls, 1);
        EXPECT_EQ(set.closestPointDistances, before.closestPointDistances);
        EXPECT_EQ(set.profileDistances, before.profileDistances);
        EXPECT_EQ(set.faDistances, before.faDistances);
        EXPECT_EQ(set.combinedDistances, before.combinedDistances);
        EXPECT_EQ(set.distancesValid, before.distancesValid);
    }
}

TEST(MemoryGuard, FittingFiberCountAndRefusal) {
    // The budget is 160000 bytes. 100 fibers fit exactly, and one byte less allows only 99. With
    // eight tables, 70 fit (8*4*70*70 = 156800) while 71 would need 161312. A zero budget fits
    // none.
    const uint64_t budget = 4ull * 4 * 100 * 100;  // four tables of 100 x 100 floats
    EXPECT_EQ(largestFittingFiberCount(4, budget), 100);
    EXPECT_EQ(largestFittingFiberCount(4, budget - 1), 99);
    EXPECT_EQ(largestFittingFiberCount(8, budget), 70);
    EXPECT_EQ(largestFittingFiberCount(4, 0), 0);
    EXPECT_TRUE(checkTablesFit(100, 4, budget).ok());
    const Outcome refused = checkTablesFit(101, 4, budget);
    EXPECT_EQ(refused.kind, Outcome::Failed);
    EXPECT_EQ(refused.message,
              "Not enough memory for the distance tables of 101 fibers (4 tables need 1 MB, 1 MB are "
              "available): at most 100 fibers fit; hide fibers and save the shown ones to work on a subset.");
    // The largest count does not overflow the size computation.
    EXPECT_FALSE(checkTablesFit(2147483647, 8, UINT64_MAX).ok());
    // Some budget must be reported on the machine running the tests.
    EXPECT_TRUE(availableTableBytes().has_value());
}

TEST(MemoryGuard, RefusedComputationChangesNothing) {
    FiberSet set = setOf(randomFibers({4, 5, 6}, 17));
    const FiberSet before = set;
    // 64 bytes hold four 2 x 2 float tables, so only two fibers fit and three are refused before
    // any table is written.
    ScopedTableBudget budget(4 * 4 * 2 * 2);
    NoProgress progress;
    const Outcome refused = computeDistanceMatrix(set, DistanceMean, 0, 0, progress);
    EXPECT_EQ(refused.kind, Outcome::Failed);
    EXPECT_NE(refused.message.find("at most 2 fibers fit; hide fibers"), std::string::npos) << refused.message;
    EXPECT_TRUE(set.closestPointDistances.empty());
    EXPECT_FALSE(set.combinedDistances.has_value());
    EXPECT_EQ(set.distancesValid, 0);
}

}  // namespace
}  // namespace vardel
