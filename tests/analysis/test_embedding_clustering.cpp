#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
#include "app/command_host.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

FiberSet setWithPoints(const std::vector<Point2>& points) {
    FiberSet set;
    const size_t n = points.size();
    set.fibers.resize(n);
    set.embedding = points;
    set.labels.assign(n, -1);
    set.visible.assign(n, 1);
    set.passesFilter.assign(n, 1);
    set.selected.assign(n, 0);
    return set;
}

// Two tight groups far apart, interleaved in index order: even indices
// around (-0.4, -0.4), odd ones around (0.4, 0.4).
std::vector<Point2> twoGroups(int n) {
    std::vector<Point2> points;
    for (int i = 0; i < n; ++i) {
        const float c = i % 2 == 0 ? -0.4f : 0.4f;
        const float jitter = 0.001f * static_cast<float>(i % 5);
        points.push_back({c + jitter, c - jitter});
    }
    return points;
}

TEST(EmbeddingClustering, SliderPositionsMapToKAndRadius) {
    struct Case {
        int position;
        int k;
        const char* radiusText;
    };
    // s is position / 50 rounded to float before the double product.
    const Case cases[] = {
        {0, 2, "Mean-Shift: r=0.000000"},  {1, 2, "Mean-Shift: r=0.001333"},
        {2, 2, "Mean-Shift: r=0.002667"},  {3, 3, "Mean-Shift: r=0.004000"},
        {4, 3, "Mean-Shift: r=0.005333"},  {10, 7, "Mean-Shift: r=0.013333"},
        {50, 27, "Mean-Shift: r=0.066667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const float s = SliderState{c.position, 0, 50}.fraction();
        EXPECT_EQ(kMeansClusterCount(s), c.k);
        EXPECT_EQ(meanShiftDescription(meanShiftRadius(s)), c.radiusText);
        EXPECT_EQ(kMeansDescription(kMeansClusterCount(s)), "KMeans: k=" + std::to_string(c.k));
    }
}

TEST(MeanShift, FarApartPointsAreOneClassEachInIndexOrder) {
    FiberSet set = setWithPoints({{0.3f, 0.0f}, {-0.3f, 0.0f}, {0.0f, 0.3f}, {0.0f, -0.3f}});
    set.visible[2] = 0;  // visibility is not consulted
    set.labels = {7, 7, 7, 7};
    set.classNames = {"AF_L"};
    ASSERT_TRUE(clusterMeanShift(set, 0.013333f).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(set.classCount, 4);
    EXPECT_TRUE(set.classNames.empty());
}

TEST(MeanShift, TwoTightGroupsGiveTwoClassesWithPointZerosGroupFirst) {
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        auto points = twoGroups(10);
        if (flip)
            for (Point2& p : points) p = {-p.x, -p.y};
        FiberSet set = setWithPoints(points);
        ASSERT_TRUE(clusterMeanShift(set, 0.01f).ok());
        for (int i = 0; i < 10; ++i) EXPECT_EQ(set.labels[i], i % 2) << i;
        EXPECT_EQ(set.classCount, 2);
    }
}

TEST(MeanShift, WindowIsStrictAndTheClusterIsTakenAroundTheLastWindowsCentre) {
    struct Case {
        const char* name;
        std::vector<Point2> points;
        std::vector<int32_t> labels;
    };
    // r = 1. In both cases the first shift moves c by 5e-5 (squared 2.5e-9),
    // which counts as converged, so c stays at point 0.
    const Case cases[] = {
        // Point 2 lies exactly at squared distance r from c: outside.
        {"point on the window's rim", {{0, 0}, {-0.0001f, 0}, {1, 0}}, {0, 0, 1}},
        // Point 2 lies outside the window around c but inside one around
        // the window's mean c' = (5e-5, 0): it is not taken.
        {"point reached only from the mean", {{0, 0}, {0.0001f, 0}, {1.00002f, 0}}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set = setWithPoints(c.points);
        ASSERT_TRUE(clusterMeanShift(set, 1.0f).ok());
        EXPECT_EQ(set.labels, c.labels);
        EXPECT_EQ(set.classCount, 2);
    }
}

TEST(MeanShift, ZeroRadiusMakesEveryPointItsOwnClass) {
    // Without a window each point would never be taken; the seed alone is
    // its cluster, also for coinciding points.
    FiberSet set = setWithPoints({{0.1f, 0.1f}, {0.1f, 0.1f}, {0.2f, 0.1f}});
    ASSERT_TRUE(clusterMeanShift(set, 0.0f).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(set.classCount, 3);
}

TEST(KMeans, ClustersShownFibersOnlyAndSetsClassCountToK) {
    FiberSet set = setWithPoints(twoGroups(12));
    set.labels.assign(12, 5);
    set.classNames = {"AF_L"};
    set.visible[3] = 0;
    set.passesFilter[6] = 0;
    ASSERT_TRUE(clusterKMeans(set, 2, 42).ok());
    EXPECT_EQ(set.classCount, 2);
    EXPECT_TRUE(set.classNames.empty());  // new classes do not inherit old names
    EXPECT_EQ(set.labels[3], 5);
    EXPECT_EQ(set.labels[6], 5);
    // The two groups are the two clusters, whichever id each gets.
    const int32_t even = set.labels[0], odd = set.labels[1];
    EXPECT_NE(even, odd);
    for (int i = 0; i < 12; ++i) {
        if (i == 3 || i == 6) continue;
        EXPECT_EQ(set.labels[i], i % 2 == 0 ? even : odd) << i;
    }

    // One seed, one result.
    FiberSet again = setWithPoints(twoGroups(12));
    again.labels.assign(12, 5);
    again.visible[3] = 0;
    again.passesFilter[6] = 0;
    ASSERT_TRUE(clusterKMeans(again, 2, 42).ok());
    EXPECT_EQ(again.labels, set.labels);
}

TEST(KMeans, RefusesTooFewShownFibersAndMissingEmbedding) {
    FiberSet set = setWithPoints(twoGroups(4));
    set.visible[0] = set.visible[1] = 0;
    set.labels = {1, 0, 1, 0};
    set.classCount = 2;
    const Outcome tooFew = clusterKMeans(set, 3, 1);
    EXPECT_EQ(tooFew.kind, Outcome::Failed);
    EXPECT_NE(tooFew.message.find("k=3"), std::string::npos);
    EXPECT_EQ(set.labels, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(set.classCount, 2);
    EXPECT_TRUE(clusterKMeans(set, 2, 1).ok());

    FiberSet empty = setWithPoints({});
    empty.fibers.resize(3);
    empty.labels.assign(3, -1);
    EXPECT_EQ(clusterKMeans(empty, 2, 1).message, kNoEmbeddingMessage);
    EXPECT_EQ(clusterMeanShift(empty, 0.01f).message, kNoEmbeddingMessage);
    EXPECT_EQ(empty.classCount, 0);
}

}  // namespace
// A point that is NaN or infinite (or, for k-means, so far out that its
// squared distances overflow a float) is refused with a message naming
// the fiber; nothing changes. The library's k-means wrote out of bounds on
// such points, and left labels unset for points near 1e37.
TEST(EmbeddingClustering, RefusesPointsThatAreNotFiniteOrTooFarOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Point2 bad;
        bool meanShiftRefuses;
        const char* says;
    } cases[] = {
        {"NaN x", {nan, 0.5f}, true, "fiber 3 is (nan, 0.5), not a finite position"},
        {"NaN y", {0.5f, nan}, true, "fiber 3 is (0.5, nan), not a finite position"},
        {"infinite x", {inf, 0.0f}, true, "fiber 3 is (inf, 0), not a finite position"},
        {"minus infinite y", {0.0f, -inf}, true, "fiber 3 is (0, -inf), not a finite position"},
        {"far out", {1.25e37f, 0.0f}, false, "fiber 3 is (1.25e+37, 0), too far out"},
        {"far out, negative", {0.0f, -3e38f}, false, "fiber 3 is (0, -3e+38), too far out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point2> points = twoGroups(8);
        points[3] = c.bad;
        FiberSet set = setWithPoints(points);
        set.labels.assign(8, 1);
        set.classCount = 2;
        for (uint64_t seed = 0; seed < 16; ++seed) {
            const Outcome k = clusterKMeans(set, 3, seed);
            ASSERT_EQ(k.kind, Outcome::Failed);
            EXPECT_NE(k.message.find(std::string("K-means cannot use the embedding: the embedding point of ") +
                                     c.says),
                      std::string::npos)
                << k.message;
            EXPECT_EQ(set.labels, std::vector<int32_t>(8, 1));
            EXPECT_EQ(set.classCount, 2);
        }
        const Outcome m = clusterMeanShift(set, 0.05f);
        if (c.meanShiftRefuses) {
            ASSERT_EQ(m.kind, Outcome::Failed);
            EXPECT_NE(m.message.find(std::string("Mean shift cannot use the embedding: the embedding point of ") +
                                     c.says),
                      std::string::npos)
                << m.message;
            EXPECT_EQ(set.labels, std::vector<int32_t>(8, 1));
        } else {
            // Mean shift only compares squared distances with the radius: a
            // far point is a class of its own.
            ASSERT_TRUE(m.ok()) << m.message;
            for (const int32_t label : set.labels) EXPECT_TRUE(label >= 0 && label < set.classCount);
        }
    }
    // A hidden point that is not finite does not take part in k-means.
    std::vector<Point2> points = twoGroups(8);
    points[3] = {nan, nan};
    FiberSet hidden = setWithPoints(points);
    hidden.visible[3] = 0;
    EXPECT_TRUE(clusterKMeans(hidden, 2, 1).ok());
    EXPECT_EQ(hidden.labels[3], -1);
}

TEST(MeanShift, RefusesARadiusThatIsNotFinite) {
    for (const float r : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        FiberSet set = setWithPoints(twoGroups(6));
        const Outcome o = clusterMeanShift(set, r);
        ASSERT_EQ(o.kind, Outcome::Failed);
        EXPECT_NE(o.message.find("finite window radius"), std::string::npos) << o.message;
        EXPECT_EQ(set.labels, std::vector<int32_t>(6, -1));
        EXPECT_EQ(set.classCount, 0);
    }
}

}  // namespace vardel
