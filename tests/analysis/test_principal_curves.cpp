/*
 * Checks how meanCurve averages chosen fibers of a FiberSet into one curve, and how
 * buildClassCurve and clearClassCurves fill and reset the per-class curve slots. setOf turns point
 * lists into a FiberSet, and expectPoints compares two point lists coordinate by coordinate within
 * a tolerance. The meanCurve cases fix the orientation against the first listed member, the point
 * count, resampling by point index and what happens to empty members. The class-curve tests start
 * from classSet, whose fibers carry labels, a class count and a 2-D embedding. They then read the
 * built curve, its embedding position and the visibility and selection flags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "analysis/principal_curves.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

using Points = std::vector<Vec3>;

FiberSet setOf(const std::vector<Points>& lines) {
    FiberSet set;
    for (const Points& p : lines) {
        Fiber f;
        f.setPoints(p);
        set.fibers.push_back(f);
    }
    // Flags are reset once all fibers are in, so they have one entry per fiber; the
    // BuildClassCurve tests rely on every fiber starting visible.
    set.resetFiberFlags();
    return set;
}

void expectPoints(const Points& actual, const Points& expected, float tolerance) {
    // An ASSERT in a void helper returns only from the helper; it keeps the loop below from
    // reading past the end of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
        SCOPED_TRACE("point " + std::to_string(j));
        EXPECT_NEAR(actual[j].x, expected[j].x, tolerance);
        EXPECT_NEAR(actual[j].y, expected[j].y, tolerance);
        EXPECT_NEAR(actual[j].z, expected[j].z, tolerance);
    }
}

TEST(MeanCurve, DirectionAndShortAverages) {
    struct Case {
        const char* name;
        std::vector<Points> fibers;
        std::vector<int> members;
        Points expected;
    };
    // Orientation follows the Manhattan distance from the reference's first point to a member's
    // first and last points. In the first case (0,0,0) lies 4 from (3,1,0) and 1 from (0,1,0), so
    // the member is flipped; in the second case both distances are 2, and the tie keeps it
    // forward. The expected counts fit the mean member count rounded down: (1 + 2) / 2 gives 1
    // point, where the reversed member starts at (1,0,0) and averages with (0,0,0) to x = 0.5.
    const Case cases[] = {
        {"reversed member runs from last to first",
         {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{3, 1, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}},
         {0, 1},
         {{0, 0.5f, 0}, {1, 0.5f, 0}, {2, 0.5f, 0}, {3, 0.5f, 0}}},
        {"equal Manhattan distances keep a member forward",
         {{{0, 0, 0}, {4, 0, 0}}, {{1, 1, 0}, {-1, 1, 0}}},
         {0, 1},
         {{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}}},
        {"the first member is the reference even with a higher index",
         {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{3, 1, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}}},
         {1, 0},
         {{3, 0.5f, 0}, {2, 0.5f, 0}, {1, 0.5f, 0}, {0, 0.5f, 0}}},
        {"one member is resampled to its own points",
         {{{0, 0, 0}, {1, 2, 3}, {5, 5, 5}}},
         {0},
         {{0, 0, 0}, {1, 2, 3}, {5, 5, 5}}},
        {"an average of one point is the mean of the adjusted first points",
         {{{0, 0, 0}}, {{5, 0, 0}, {1, 0, 0}}},
         {0, 1},
         {{0.5f, 0, 0}}},
        {"members without points are left out",
         {{}, {{0, 0, 0}, {2, 0, 0}}},
         {0, 1},
         {{0, 0, 0}, {2, 0, 0}}},
        {"no members give an empty curve", {{{0, 0, 0}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FiberSet set = setOf(c.fibers);
        expectPoints(meanCurve(set, c.members), c.expected, 1e-6f);
    }
}

// Members of 10 and 13 points: 11 points, each member interpolated linearly
// in point index at t = j / 10 (the second member is spaced unevenly, so a
// resampling by arc length would give other values).
TEST(MeanCurve, MembersOfTenAndThirteenPointsGiveElevenIndexUniformPoints) {
    Points a, b;
    for (int i = 0; i < 10; ++i) a.push_back({static_cast<float>(i), 0, 0});
    for (int i = 0; i < 13; ++i) b.push_back({static_cast<float>(i * i), 2, static_cast<float>(i)});
    const FiberSet set = setOf({a, b});

    // Interpolates linearly at fractional index (size - 1) * u, clamping hi so that u = 1 lands on
    // the last point. At u = 0.5, a gives x = 4.5 between its points 4 and 5, and b lands exactly
    // on its point 6 = (36, 2, 6), so the expected point is (20.25, 1, 3).
    auto along = [](const Points& p, double u) {
        const double x = (p.size() - 1) * u;
        const int lo = static_cast<int>(std::floor(x));
        const int hi = std::min<int>(lo + 1, static_cast<int>(p.size()) - 1);
        const double w = x - lo;
        return std::array<double, 3>{p[lo].x + w * (p[hi].x - p[lo].x), p[lo].y + w * (p[hi].y - p[lo].y),
                                     p[lo].z + w * (p[hi].z - p[lo].z)};
    };
    Points expected;
    for (int j = 0; j < 11; ++j) {
        const double t = j / 10.0;
        const auto pa = along(a, t), pb = along(b, t);
        expected.push_back({static_cast<float>((pa[0] + pb[0]) / 2), static_cast<float>((pa[1] + pb[1]) / 2),
                            static_cast<float>((pa[2] + pb[2]) / 2)});
    }
    // The reference is computed in double and cast to float; 2e-5 leaves room for float rounding
    // at x values of up to 76.5.
    expectPoints(meanCurve(set, {0, 1}), expected, 2e-5f);
}

// Fibers 0 to 2 are parallel unit segments at y = 0, 1 and 3; fiber 3 runs the other way, far off,
// with label -1, i.e. no class. Each fiber has one embedding point.
FiberSet classSet() {
    FiberSet set = setOf({{{0, 0, 0}, {1, 0, 0}},
                          {{0, 1, 0}, {1, 1, 0}},
                          {{0, 3, 0}, {1, 3, 0}},
                          {{9, 9, 9}, {8, 8, 8}}});
    set.labels = {0, 1, 1, -1};
    set.classCount = 2;
    set.embedding = {{0, 0}, {0.2f, 0.4f}, {0.4f, 0.0f}, {1, 1}};
    return set;
}

TEST(BuildClassCurve, BuildsTheCurveOfTheFirstSelectedFibersClassAndHidesIt) {
    FiberSet set = classSet();
    // The lowest selected fiber is 2, so class 1 (fibers 1 and 2) is built; previousSelection
    // marks fiber 0 of class 0, which does not steer the choice.
    set.selected = {0, 0, 1, 1};
    set.previousSelection = {1, 0, 0, 0};
    // No slots yet: the class gets one rather than a write past the end.
    ASSERT_TRUE(buildClassCurve(set));

    ASSERT_EQ(set.classCurves.size(), 3u);
    ASSERT_EQ(set.classCurveEmbedding.size(), 3u);
    // Class 1's fibers lie at y = 1 and y = 3, so their mean is the segment at y = 2, of length 1;
    // slot 0 stays empty.
    expectPoints(set.classCurves[1].points, {{0, 2, 0}, {1, 2, 0}}, 0.0f);
    EXPECT_EQ(set.classCurves[1].samples.size(), 2u);
    EXPECT_FLOAT_EQ(set.classCurves[1].length, 1.0f);
    EXPECT_TRUE(set.classCurves[0].points.empty());
    // The embedding position is the mean of the members' points: ((0.2 + 0.4) / 2, (0.4 + 0) / 2)
    // = (0.3, 0.2).
    EXPECT_FLOAT_EQ(set.classCurveEmbedding[1].x, 0.3f);
    EXPECT_FLOAT_EQ(set.classCurveEmbedding[1].y, 0.2f);
    // Class 1's fibers are hidden, and both selection vectors end cleared.
    EXPECT_EQ(set.visible, (std::vector<uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(set.selected, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(set.previousSelection, set.selected);
}

TEST(BuildClassCurve, NothingHappensWithoutASelectedClassifiedFiber) {
    struct Case {
        const char* name;
        std::vector<uint8_t> selected;
    };
    const Case cases[] = {
        {"nothing selected", {0, 0, 0, 0}},
        {"the lowest selected fiber has no class", {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet set = classSet();
        set.selected = c.selected;
        // Without a selected, classified fiber nothing is built, no slots are made and the flags
        // stay as they were.
        EXPECT_FALSE(buildClassCurve(set));
        EXPECT_TRUE(set.classCurves.empty());
        EXPECT_EQ(set.visible, (std::vector<uint8_t>{1, 1, 1, 1}));
        EXPECT_EQ(set.selected, c.selected);
    }
}

TEST(BuildClassCurve, WithoutAnEmbeddingTheCurveSitsAtTheOrigin) {
    FiberSet set = classSet();
    set.embedding.clear();
    set.selected = {1, 0, 0, 0};
    // clearClassCurves makes the slots first; the nonzero value put in slot 0 shows that the build
    // writes the origin there rather than leaving the old value.
    clearClassCurves(set);
    set.classCurveEmbedding[0] = {5, 5};
    ASSERT_TRUE(buildClassCurve(set));
    EXPECT_EQ(set.classCurves.size(), 3u);
    EXPECT_FLOAT_EQ(set.classCurveEmbedding[0].x, 0.0f);
    EXPECT_FLOAT_EQ(set.classCurveEmbedding[0].y, 0.0f);
    // Class 0 has the single member fiber 0, so its curve is exactly that fiber's points.
    expectPoints(set.classCurves[0].points, set.fibers[0].points, 0.0f);
}

TEST(ClearClassCurves, LeavesOneEmptySlotPerClassAndOneMore) {
    FiberSet set = classSet();
    set.selected = {0, 1, 0, 0};
    ASSERT_TRUE(buildClassCurve(set));
    // Raising classCount after a build shows that clearing sizes the slots by the current count, 4
    // + 1, and empties every one.
    set.classCount = 4;
    clearClassCurves(set);
    ASSERT_EQ(set.classCurves.size(), 5u);
    ASSERT_EQ(set.classCurveEmbedding.size(), 5u);
    for (const Fiber& f : set.classCurves) EXPECT_TRUE(f.points.empty());
    for (const Point2& p : set.classCurveEmbedding) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
}

}  // namespace
}  // namespace vardel
