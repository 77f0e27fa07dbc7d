/*
 * Single linkage is checked against a plain reference procedure: a dense distance table goes
 * through buildLinkageTable or buildSingleLinkage, which yield an n by n table whose row r labels
 * the fibers after r merges, and applyLinkageLevel turns level L into labels by reading row n - 1
 * - L. The tests cover the tie order (first pair in row-major order), random and tie-heavy tables
 * including infinite, NaN and FLT_MAX entries, and levels outside 0 to n - 1. They also check that
 * a refusal, a cancel or a table that is not finite leaves an existing linkage table and embedding
 * as they were. buildLinkageTable accepts infinite and NaN entries, while buildSingleLinkage and
 * computeEmbedding refuse them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/single_linkage.h"
#include "data/fiber_set.h"
#include "selection/classes.h"
#include "common/progress.h"

namespace vardel {
namespace {

// The plain procedure, step by step: a float working copy, a full scan for
// the first strictly smallest pair in row-major order, then the single-linkage
// update of every member/non-member entry. Where no pair is below the largest
// float (NaN and infinite distances), the first pair of different clusters in
// row-major order merges.
std::vector<int32_t> referenceLinkage(const std::vector<float>& d, int n) {
    // Row 0 labels every fiber with its own index; each later row is derived from the one before
    // it.
    std::vector<int32_t> table(static_cast<size_t>(n) * n);
    std::vector<float> w = d;
    for (int i = 0; i < n; ++i) table[i] = i;
    for (int r = 1; r < n; ++r) {
        const int32_t* prev = &table[static_cast<size_t>(r - 1) * n];
        int32_t* row = &table[static_cast<size_t>(r) * n];
        // best starts at FLT_MAX and the comparison is strict, so an entry equal to FLT_MAX,
        // infinity or NaN never wins; at equal values the first pair in row-major upper-triangle
        // order wins.
        float best = FLT_MAX;
        int a = -1, b = -1;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (w[i * n + j] < best) {
                    best = w[i * n + j];
                    a = i;
                    b = j;
                }
        // The fallback runs only when no entry is below FLT_MAX; as long as r < n at least two
        // clusters remain, so a pair is always found.
        if (a < 0)
            for (int i = 0; i < n && a < 0; ++i)
                for (int j = i + 1; j < n; ++j)
                    if (prev[i] != prev[j]) {
                        a = i;
                        b = j;
                        break;
                    }
        const int32_t idA = prev[a], idB = prev[b];
        std::vector<bool> member(n);
        for (int i = 0; i < n; ++i) {
            member[i] = prev[i] == idA || prev[i] == idB;
            // Members get n + 2, above every id, and compactIds renumbers ids in ascending order
            // of value, so the merged cluster takes the highest id: prev {0,1,2} with 0 and 1
            // merged gives {5,5,2}, then {1,1,0}.
            row[i] = member[i] ? n + 2 : prev[i];
        }
        compactIds(std::span<int32_t>(row, n));
        // Single-linkage update: the distance from an outside fiber j to the merged cluster is its
        // smallest entry to any member, written to every member in both directions; if no member's
        // entry to j is below FLT_MAX, the result is FLT_MAX.
        for (int j = 0; j < n; ++j) {
            if (member[j]) continue;
            float m = FLT_MAX;
            for (int k = 0; k < n; ++k)
                if (member[k] && w[j * n + k] < m) m = w[j * n + k];
            for (int i = 0; i < n; ++i)
                if (member[i]) w[i * n + j] = w[j * n + i] = m;
        }
        // Pairs inside the merged cluster are set to FLT_MAX so the scan never picks them again.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && member[i] && member[j]) w[i * n + j] = FLT_MAX;
    }
    return table;
}

// Symmetric table with a zero diagonal; off-diagonal entries from `value`.
template <typename F>
std::vector<float> symmetricTable(int n, F value) {
    // value is called once per pair in row-major upper-triangle order, so a seeded generator fills
    // the same table on every run.
    std::vector<float> d(static_cast<size_t>(n) * n, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) d[i * n + j] = d[j * n + i] = value();
    return d;
}

std::vector<int32_t> fastLinkage(const std::vector<float>& d, int n) {
    std::vector<int32_t> table;
    NoProgress progress;
    // A failed build is only a non-fatal expectation; the table is returned either way.
    EXPECT_TRUE(buildLinkageTable(d, n, table, progress));
    return table;
}

FiberSet setWithDistances(const std::vector<float>& d, int n) {
    FiberSet set;
    set.fibers.resize(static_cast<size_t>(n));
    set.labels.assign(static_cast<size_t>(n), -1);
    // The labels all start at -1 and the table is attached without a linkage table, so the tests
    // decide when linkage is built.
    set.combinedDistances = d;
    return set;
}

std::vector<int32_t> rowOf(const std::vector<int32_t>& table, int n, int r) {
    return {table.begin() + static_cast<ptrdiff_t>(r) * n, table.begin() + static_cast<ptrdiff_t>(r + 1) * n};
}

TEST(SingleLinkage, ThreeFibersMergeClosestPairFirstAndLevelOneLabelsTwoClasses) {
    // The distances are (0,1) = 1, (1,2) = 2 and (0,2) = 5, so 0 and 1 merge first and then all
    // three; the rows are {0,1,2}, {1,1,0} and {0,0,0}.
    const std::vector<float> d = {0, 1, 5, 1, 0, 2, 5, 2, 0};
    FiberSet set = setWithDistances(d, 3);
    NoProgress progress;
    ASSERT_TRUE(buildSingleLinkage(set, progress).ok());
    EXPECT_EQ(set.linkageTable, (std::vector<int32_t>{0, 1, 2, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(set.labels, (std::vector<int32_t>{-1, -1, -1}));  // building labels nothing

    // A class name is set beforehand to show that applying a level clears it.
    set.classNames = {"AF_L"};
    // Level 1 reads row n - 1 - 1 = 1, the partition after one merge.
    applyLinkageLevel(set, 1);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{1, 1, 0}));
    EXPECT_TRUE(set.classNames.empty());  // a level's classes are new ones
    // Both ids in use are counted, so a class made next by hand gets id 2.
    EXPECT_EQ(set.classCount, 2);
    EXPECT_EQ(set.classCurves.size(), 3u);
    EXPECT_EQ(set.classCurveEmbedding.size(), 3u);
}

TEST(SingleLinkage, EqualDistancesMergeInRowMajorOrderOfFirstFibers) {
    struct Case {
        const char* name;
        int n;
        std::vector<float> upper;  // (0,1), (0,2), ..., row-major upper triangle
        std::vector<int32_t> row1, row2;
    };
    const Case cases[] = {
        // (2,3) and (0,1) both at 1: (0,1) comes first.
        {"two pairs", 4, {1, 9, 9, 9, 9, 1}, {2, 2, 0, 1}, {0, 0, 1, 1}},
        // Pairs (0,3) and (1,2) at 1: row 0 comes first.
        {"first index decides", 4, {9, 9, 1, 1, 9, 9}, {2, 0, 1, 2}, {0, 1, 1, 0}},
        // (0,2) and (0,3) at 1: the smaller second index comes first, then
        // cluster {0,2} takes 3 at the same distance.
        {"second index decides", 4, {9, 1, 1, 9, 9, 9}, {2, 0, 2, 1}, {1, 0, 1, 1}},
        // All at 1: fiber 0 takes 1, then 2, then 3.
        {"all equal", 4, {1, 1, 1, 1, 1, 1}, {2, 2, 0, 1}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> d(static_cast<size_t>(c.n) * c.n, 0.0f);
        size_t k = 0;
        for (int i = 0; i < c.n; ++i)
            for (int j = i + 1; j < c.n; ++j) d[i * c.n + j] = d[j * c.n + i] = c.upper[k++];
        const auto table = fastLinkage(d, c.n);
        EXPECT_EQ(rowOf(table, c.n, 1), c.row1);
        EXPECT_EQ(rowOf(table, c.n, 2), c.row2);
        EXPECT_EQ(table, referenceLinkage(d, c.n));
    }
}

TEST(SingleLinkage, EqualsThePlainProcedureOnRandomAndTieHeavyTables) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const float levels[] = {0.0f, 0.5f, 1.0f};
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> rare(0, 9);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The reference treats all three alike, since none is strictly below FLT_MAX.
    const float unlinkable[] = {inf, nan, FLT_MAX};

    struct Kind {
        const char* name;
        std::function<float()> value;
    };
    const Kind kinds[] = {
        {"uniform", [&] { return uniform(rng); }},
        {"three values", [&] { return levels[pick(rng)]; }},
        {"all equal", [] { return 0.25f; }},
        {"two values", [&] { return rare(rng) < 7 ? 1.0f : 2.0f; }},
        {"unlinkable entries", [&] { return rare(rng) < 6 ? unlinkable[pick(rng)] : levels[pick(rng)]; }},
    };
    for (const Kind& kind : kinds)
        for (int n : {1, 2, 3, 5, 8, 13, 27, 41, 60})
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(std::string(kind.name) + " n=" + std::to_string(n) + " round " +
                             std::to_string(round));
                const auto d = symmetricTable(n, kind.value);
                // ASSERT stops at the first table that differs, which keeps the failure output
                // short.
                ASSERT_EQ(fastLinkage(d, n), referenceLinkage(d, n));
            }
}

TEST(SingleLinkage, LevelZeroIsOneClassAndLevelsFromNChangeNothing) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const int n = 6;
    FiberSet set = setWithDistances(symmetricTable(n, [&] { return uniform(rng); }), n);
    NoProgress progress;
    ASSERT_TRUE(buildSingleLinkage(set, progress).ok());

    applyLinkageLevel(set, 0);
    // Level 0 is the last row: a single class, with classCurves one longer than classCount.
    EXPECT_EQ(set.labels, std::vector<int32_t>(n, 0));
    EXPECT_EQ(set.classCount, 1);
    EXPECT_EQ(set.classCurves.size(), 2u);

    set.labels = {5, 4, 3, 2, 1, 0};
    set.classCount = 6;
    // Levels n and above, and negative levels, leave the labels and classCount exactly as they
    // were set by hand.
    for (int level : {n, n + 1, 200, -1}) {
        SCOPED_TRACE(level);
        applyLinkageLevel(set, level);
        EXPECT_EQ(set.labels, (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
        EXPECT_EQ(set.classCount, 6);
    }
    // Level n - 1 is the first row: every fiber its own class.
    applyLinkageLevel(set, n - 1);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(set.classCount, n);

    FiberSet without = setWithDistances(symmetricTable(n, [] { return 1.0f; }), n);
    // buildSingleLinkage was never called on this set, so applying a level changes neither the
    // labels nor classCount.
    applyLinkageLevel(without, 0);  // no table yet
    EXPECT_EQ(without.labels, std::vector<int32_t>(n, -1));
    EXPECT_EQ(without.classCount, 0);
}

TEST(SingleLinkage, RefusalAndCancelKeepTheOldTable) {
    FiberSet set = setWithDistances({0, 1, 1, 0}, 2);
    set.linkageTable = {7, 7, 7, 7};

    class CancelAtOnce final : public Progress {
    public:
        // Returning false from the first update cancels the build at once.
        bool update(double) override { return false; }
    } cancel;
    EXPECT_EQ(buildSingleLinkage(set, cancel).kind, Outcome::Cancelled);
    EXPECT_EQ(set.linkageTable, (std::vector<int32_t>{7, 7, 7, 7}));

    NoProgress progress;
    // Three entries do not make a 2 by 2 table, and this is refused with the same message as a
    // missing table.
    set.combinedDistances->resize(3);  // a table of another fiber list
    Outcome wrongSize = buildSingleLinkage(set, progress);
    EXPECT_EQ(wrongSize.message, kNoDistanceMatrixMessage);

    set.combinedDistances.reset();
    Outcome none = buildSingleLinkage(set, progress);
    EXPECT_EQ(none.kind, Outcome::Failed);
    EXPECT_EQ(none.message, kNoDistanceMatrixMessage);
    // After the cancel and both refusals, the earlier table is still in place.
    EXPECT_EQ(set.linkageTable, (std::vector<int32_t>{7, 7, 7, 7}));
}

}  // namespace
// Single linkage and the embedding refuse a combined table holding NaN or
// an infinite entry (a table read from a file can overflow when its two
// directions are averaged) instead of building merges or coordinates on it.
TEST(SingleLinkage, RefusesATableThatIsNotFiniteAsTheEmbeddingDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float value;
        const char* says;
    } cases[] = {
        {"NaN", nan, "its entry [1][2] is nan"},
        {"infinity", inf, "its entry [1][2] is inf"},
        {"minus infinity", -inf, "its entry [1][2] is -inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> d = symmetricTable(4, [] { return 0.5f; });
        // Only entry [1][2] is changed; the refusal message names that position and its value.
        d[1 * 4 + 2] = c.value;
        FiberSet set = setWithDistances(d, 4);
        set.linkageTable.assign(16, 7);
        NoProgress progress;
        const Outcome linkage = buildSingleLinkage(set, progress);
        ASSERT_EQ(linkage.kind, Outcome::Failed);
        EXPECT_NE(linkage.message.find(std::string("cannot be used for single linkage: ") + c.says),
                  std::string::npos)
            << linkage.message;
        // The refused build leaves the old table in place; the embedding stays empty and elapsedMs
        // keeps its initial -1.
        EXPECT_EQ(set.linkageTable, std::vector<int32_t>(16, 7));

        int elapsedMs = -1;
        const Outcome embedding = computeEmbedding(set, 1u, elapsedMs, progress);
        ASSERT_EQ(embedding.kind, Outcome::Failed);
        EXPECT_NE(embedding.message.find(std::string("cannot be used for the embedding: ") + c.says),
                  std::string::npos)
            << embedding.message;
        EXPECT_TRUE(set.embedding.empty());
        EXPECT_EQ(elapsedMs, -1);
    }
    // The largest float is finite: it stays the "unreachable" distance.
    std::vector<float> d = symmetricTable(4, [] { return 0.5f; });
    // FLT_MAX in both directions is accepted, unlike the non-finite values above.
    d[1 * 4 + 2] = d[2 * 4 + 1] = FLT_MAX;
    FiberSet set = setWithDistances(d, 4);
    NoProgress progress;
    EXPECT_TRUE(buildSingleLinkage(set, progress).ok());
}

}  // namespace vardel
