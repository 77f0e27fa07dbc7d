#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "atlas/prototypes.h"
#include "atlas_test_support.h"

namespace vardel {
namespace {

// The greedy cover as first described: rebuild nothing, rescan every round
// for the uncovered member of c with the most members of c in its
// neighbourhood (the first such in index order), mark its neighbourhood.
std::vector<int> literalCover(const std::vector<int32_t>& labels, const std::vector<float>& table, int32_t c,
                              float t) {
    const size_t n = labels.size();
    auto near = [&](size_t b, size_t i) { return i == b || table[b * n + i] < t; };
    std::vector<uint8_t> covered(n, 0);
    std::vector<int> result;
    for (;;) {
        int best = -1, bestCount = -1;
        for (size_t b = 0; b < n; ++b) {
            if (labels[b] != c || covered[b]) continue;
            int count = 0;
            for (size_t i = 0; i < n; ++i) count += labels[i] == c && near(b, i);
            if (count > bestCount) {
                bestCount = count;
                best = static_cast<int>(b);
            }
        }
        if (best < 0) return result;
        result.push_back(best);
        for (size_t i = 0; i < n; ++i)
            if (near(static_cast<size_t>(best), i)) covered[i] = 1;
    }
}

std::vector<float> uniformTable(size_t n, float off) {
    std::vector<float> t(n * n, off);
    for (size_t i = 0; i < n; ++i) t[i * n + i] = 0.0f;
    return t;
}

TEST(Prototypes, FarApartClassGivesOnePrototypePerFiber) {
    const std::vector<int32_t> labels{1, 0, 1, 1, 0};
    const std::vector<float> table = uniformTable(5, 0.5f);
    EXPECT_EQ(extractClassPrototypes(labels, table, 1, kPrototypeThreshold), (std::vector<int>{0, 2, 3}));
    // 0.08 itself is not close: the test is strict.
    EXPECT_EQ(extractClassPrototypes(labels, uniformTable(5, 0.08f), 1, kPrototypeThreshold).size(), 3u);
}

TEST(Prototypes, TightClassGivesItsLowestIndexedLargestNeighbourhood) {
    // Class 0 = {1, 2, 4}, all within 0.08 of one another; fiber 2 is also
    // close to fiber 3 of another class, which does not count.
    const size_t n = 5;
    std::vector<float> table = uniformTable(n, 1.0f);
    auto close = [&](size_t a, size_t b) { table[a * n + b] = table[b * n + a] = 0.01f; };
    close(1, 2);
    close(1, 4);
    close(2, 4);
    close(2, 3);
    const std::vector<int32_t> labels{1, 0, 0, 1, 0};
    EXPECT_EQ(extractClassPrototypes(labels, table, 0, kPrototypeThreshold), (std::vector<int>{1}));
    // With fiber 3 in the class, fiber 2 has the most class mates (1, 3, 4).
    const std::vector<int32_t> relabelled{1, 0, 0, 0, 0};
    EXPECT_EQ(extractClassPrototypes(relabelled, table, 0, kPrototypeThreshold), (std::vector<int>{2}));
}

// Tie-heavy random tables (entries just under or over the threshold, three
// classes): the sorted cover picks what the literal rescan picks.
TEST(Prototypes, SortedCoverEqualsTheLiteralGreedyCover) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        const size_t n = 5 + rng() % 40;
        std::vector<float> table(n * n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) table[i * n + j] = table[j * n + i] = rng() % 3 == 0 ? 0.05f : 0.5f;
        std::vector<int32_t> labels(n);
        for (int32_t& l : labels) l = static_cast<int32_t>(rng() % 4) - 1;
        for (int32_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " class " << c);
            EXPECT_EQ(extractClassPrototypes(labels, table, c, kPrototypeThreshold), literalCover(labels, table, c, kPrototypeThreshold));
        }
    }
}

TEST(Prototypes, AtlasPrototypesComeClassByClassWithTheirIds) {
    FiberSet atlas = test::setOf(std::vector<Fiber>(6, test::lineFiber({{0, 0, 0}, {1, 0, 0}})));
    atlas.labels = {2, 0, 2, -1, 0, 2};
    atlas.classCount = 4;  // class 1 and 3 have no fibers
    atlas.combinedDistances = uniformTable(6, 1.0f);
    const AtlasPrototypes p = buildAtlasPrototypes(atlas);
    EXPECT_EQ(p.fibers, (std::vector<int>{1, 4, 0, 2, 5}));
    EXPECT_EQ(p.classIds, (std::vector<int32_t>{0, 0, 2, 2, 2}));
    // No table for these fibers: nothing to build neighbourhoods from.
    atlas.combinedDistances = uniformTable(5, 1.0f);
    EXPECT_EQ(buildAtlasPrototypes(atlas).count(), 0);
}

}  // namespace
}  // namespace vardel
