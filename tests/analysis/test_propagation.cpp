#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

constexpr float kFar = 100.0f;

// The sweep procedure as first described: two float cost arrays, a full
// sweep per round in which each unlabelled fiber may take the label of any
// fiber j over previous[j] + W(i, j), stopping at the first sweep that
// changes no label (even if costs still fell).
std::vector<int32_t> referenceSweeps(std::vector<int32_t> labels, const std::vector<float>& w) {
    const size_t n = labels.size();
    std::vector<float> previous(n), current(n);
    for (size_t i = 0; i < n; ++i) previous[i] = current[i] = labels[i] == -1 ? 1.7014117e38f : 0.0f;
    for (bool changed = true; changed;) {
        std::vector<int32_t> next = labels;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const float e = previous[j] + w[i * n + j];
                if (e < current[i]) {
                    next[i] = labels[j];
                    current[i] = e;
                }
            }
        previous = current;
        changed = next != labels;
        labels = next;
    }
    return labels;
}

// All-pairs shortest chains (Floyd-Warshall, double; a chain may pass other
// seeds), then each unlabelled fiber takes the seed with the smallest chain,
// the lowest seed index on equal sums; chains not below 1.7014117e38 do not
// count.
std::vector<int32_t> bruteForce(const std::vector<int32_t>& labels, const std::vector<float>& w) {
    const size_t n = labels.size();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) dist[i * n + j] = i == j ? 0.0 : (w[i * n + j] >= 0.0f ? w[i * n + j] : inf);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (dist[i * n + k] + dist[k * n + j] < dist[i * n + j]) dist[i * n + j] = dist[i * n + k] + dist[k * n + j];
    std::vector<int32_t> result = labels;
    for (size_t v = 0; v < n; ++v) {
        if (labels[v] != -1) continue;
        double best = 1.7014117e38;
        for (size_t s = 0; s < n; ++s)
            if (labels[s] != -1 && dist[s * n + v] < best) {
                best = dist[s * n + v];
                result[v] = labels[s];
            }
    }
    return result;
}

std::vector<float> tableFromUpper(int n, const std::vector<std::tuple<int, int, float>>& entries) {
    std::vector<float> w(static_cast<size_t>(n) * n, kFar);
    for (int i = 0; i < n; ++i) w[i * n + i] = 0.0f;
    for (const auto& [i, j, d] : entries) w[i * n + j] = w[j * n + i] = d;
    return w;
}

std::vector<int32_t> propagated(std::vector<int32_t> labels, const std::vector<float>& w) {
    propagateLabels(labels, w);
    return labels;
}

TEST(LabelPropagation, OneSeedLabelsEveryFiber) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(0.1f, 1.0f);
    const int n = 7;
    std::vector<float> w(n * n, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) w[i * n + j] = w[j * n + i] = uniform(rng);
    std::vector<int32_t> labels(n, -1);
    labels[4] = 3;
    EXPECT_EQ(propagated(labels, w), std::vector<int32_t>(n, 3));
}

TEST(LabelPropagation, TwoSeedsCompeteOverChainsNotDirectDistance) {
    // Fiber 2 is directly closer to seed 1 (3 < 4) but reaches seed 0 over
    // fiber 3 for 1 + 1; fiber 4 only touches fiber 2.
    const auto w = tableFromUpper(5, {{0, 2, 4}, {1, 2, 3}, {2, 3, 1}, {0, 3, 1}, {2, 4, 0.5f}, {1, 4, 60}});
    const std::vector<int32_t> seeds = {0, 1, -1, -1, -1};
    EXPECT_EQ(propagated(seeds, w), (std::vector<int32_t>{0, 1, 0, 0, 0}));

    // Equal sums: the seed with the lower index wins, whatever its class id.
    const auto tie = tableFromUpper(3, {{0, 2, 2}, {1, 2, 2}});
    EXPECT_EQ(propagated({5, 1, -1}, tie), (std::vector<int32_t>{5, 1, 5}));
    EXPECT_EQ(propagated({1, 5, -1}, tie), (std::vector<int32_t>{1, 5, 1}));
}

TEST(LabelPropagation, SweepsThatStopWhenNoLabelChangesMislabelALongerChain) {
    // Sweep 1: fiber 5 and fiber 2 take class 0 (2 directly, cost 10), fiber 3
    // takes class 1 (cost 5). Sweep 2 lowers fiber 2's cost to 2 over fiber 5
    // but changes no label, so the sweeps stop; fiber 3 would reach class 0
    // over 3-2-5-0 for 3 < 5.
    const auto w = tableFromUpper(6, {{5, 0, 1}, {2, 0, 10}, {2, 5, 1}, {2, 1, 11}, {3, 1, 5}, {3, 2, 1}, {4, 1, 1}});
    const std::vector<int32_t> seeds = {0, 1, -1, -1, -1, -1};
    EXPECT_EQ(referenceSweeps(seeds, w)[3], 1);
    EXPECT_EQ(propagated(seeds, w), (std::vector<int32_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(propagated(seeds, w), bruteForce(seeds, w));
}

TEST(LabelPropagation, MatchesAllPairsShortestChains) {
    std::mt19937 rng(11);
    // Multiples of 1/64 add up exactly, so equal sums are real ties.
    std::uniform_int_distribution<int> step(0, 64);
    std::uniform_int_distribution<int> coin(0, 9);
    const float inf = std::numeric_limits<float>::infinity();
    for (int n : {2, 3, 6, 12, 25, 40})
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("n=" + std::to_string(n) + " round " + std::to_string(round));
            const int missing = round % 3 == 0 ? 7 : 0;  // some rounds cut links
            std::vector<float> w(static_cast<size_t>(n) * n, 0.0f);
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    w[i * n + j] = w[j * n + i] = coin(rng) < missing ? inf : step(rng) / 64.0f;
            std::vector<int32_t> labels(n, -1);
            for (int i = 0; i < n; ++i)
                if (coin(rng) < 2) labels[i] = static_cast<int32_t>(coin(rng) % 4);
            const auto ours = propagated(labels, w);
            EXPECT_EQ(ours, bruteForce(labels, w));
            for (int i = 0; i < n; ++i)
                if (labels[i] != -1) {
                    EXPECT_EQ(ours[i], labels[i]);
                }
        }
}

TEST(LabelPropagation, UnreachableFibersAndNegativeLinksKeepNoClass) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const auto w = tableFromUpper(4, {{0, 1, 1}, {0, 2, inf}, {1, 2, nan}, {0, 3, -1}, {1, 3, inf}, {2, 3, 1}});
    EXPECT_EQ(propagated({2, -1, -1, -1}, w), (std::vector<int32_t>{2, 2, -1, -1}));
}

TEST(LabelPropagation, RefusesWithoutDistancesFirstThenWithoutClasses) {
    FiberSet set;
    set.fibers.resize(3);
    set.labels = {-1, 0, -1};
    set.classCount = 0;
    Outcome noMatrix = propagateLabels(set);
    EXPECT_EQ(noMatrix.kind, Outcome::Failed);
    EXPECT_EQ(noMatrix.message, kNoDistanceMatrixMessage);

    set.combinedDistances = tableFromUpper(3, {{0, 1, 1}, {1, 2, 1}});
    Outcome noClasses = propagateLabels(set);
    EXPECT_EQ(noClasses.message, "Please give some input before you do this!");
    EXPECT_EQ(set.labels, (std::vector<int32_t>{-1, 0, -1}));

    set.classCount = 1;
    EXPECT_TRUE(propagateLabels(set).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(set.classCount, 1);
}

}  // namespace
}  // namespace vardel
