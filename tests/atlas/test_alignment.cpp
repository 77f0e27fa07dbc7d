#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "atlas/alignment.h"
#include "atlas_test_support.h"

namespace vardel {
namespace {

using test::lineFiber;
using test::setOf;

// Coordinates whose halves, tenths and twentieths are not exact in float, so
// that a step taken in float instead of double shows.
FiberSet sample() {
    FiberSet set = setOf({lineFiber({{0.3f, -1.7f, 2.9f}, {1.1f, 0.4f, 5.3f}}),
                          lineFiber({{3.7f, 2.2f, -0.6f}, {2.5f, -3.1f, 1.9f}, {-0.9f, 1.3f, 4.1f}})});
    set.center = {1.0f, 2.0f, 3.0f};
    set.scale = 0.25f;
    return set;
}

float axisOf(const Vec3& p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; }

float extent(const FiberSet& set, int axis) {
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (const Fiber& f : set.fibers)
        for (const Vec3& p : f.points) {
            lo = std::min(lo, axisOf(p, axis));
            hi = std::max(hi, axisOf(p, axis));
        }
    return hi - lo;
}

float lowest(const FiberSet& set, int axis) {
    float lo = FLT_MAX;
    for (const Fiber& f : set.fibers)
        for (const Vec3& p : f.points) lo = std::min(lo, axisOf(p, axis));
    return lo;
}

float highest(const FiberSet& set, int axis) {
    float hi = -FLT_MAX;
    for (const Fiber& f : set.fibers)
        for (const Vec3& p : f.points) hi = std::max(hi, axisOf(p, axis));
    return hi;
}

struct OpCase {
    AlignOperation op;
    const char* name;
    int axis;
};
constexpr OpCase kOps[] = {
    {AlignOperation::MirrorX, "flip-x", 0},       {AlignOperation::MirrorY, "flip-y", 1},
    {AlignOperation::MirrorZ, "flip-z", 2},       {AlignOperation::EnlargeX, "enlarge-x", 0},
    {AlignOperation::EnlargeY, "enlarge-y", 1},   {AlignOperation::EnlargeZ, "enlarge-z", 2},
    {AlignOperation::ReduceX, "reduce-x", 0},     {AlignOperation::ReduceY, "reduce-y", 1},
    {AlignOperation::ReduceZ, "reduce-z", 2},     {AlignOperation::ShiftPlusX, "shift+x", 0},
    {AlignOperation::ShiftPlusY, "shift+y", 1},   {AlignOperation::ShiftPlusZ, "shift+z", 2},
    {AlignOperation::ShiftMinusX, "shift-x", 0},  {AlignOperation::ShiftMinusY, "shift-y", 1},
    {AlignOperation::ShiftMinusZ, "shift-z", 2},
};

// Each button moves one coordinate of every point by its rule, with the
// middle and the step rounded to float from double and the factors 1.1 and
// 0.9 taken as doubles; the two other coordinates, the centre, the scale
// and the stored lengths stay; the vertex arrays and bounds follow.
TEST(Alignment, EveryButtonMovesItsAxisByItsRule) {
    for (const OpCase& c : kOps) {
        SCOPED_TRACE(c.name);
        const FiberSet before = sample();
        FiberSet set = sample();
        const float lo = lowest(before, c.axis);
        const float hi = highest(before, c.axis);
        applyAlignment(set, c.op);
        const int kind = static_cast<int>(c.op) / 3;
        const float m = static_cast<float>((lo + hi) * 0.5);
        const float step = static_cast<float>((hi - lo) / 20.0);
        for (size_t i = 0; i < set.fibers.size(); ++i) {
            EXPECT_EQ(set.fibers[i].length, before.fibers[i].length);
            for (size_t k = 0; k < set.fibers[i].points.size(); ++k) {
                const Vec3& p = before.fibers[i].points[k];
                const Vec3& q = set.fibers[i].points[k];
                const float v = axisOf(p, c.axis);
                float expected = 0.0f;
                switch (kind) {
                    case 0: expected = lo + (hi - v); break;
                    case 1: expected = m + static_cast<float>((v - m) * 1.1); break;
                    case 2: expected = m + static_cast<float>((v - m) * 0.9); break;
                    case 3: expected = v - step; break;
                    default: expected = v + step; break;
                }
                EXPECT_EQ(axisOf(q, c.axis), expected);
                for (int other = 0; other < 3; ++other) {
                    if (other != c.axis) {
                        EXPECT_EQ(axisOf(q, other), axisOf(p, other));
                    }
                }
            }
        }
        EXPECT_EQ(set.center, before.center);
        EXPECT_EQ(set.scale, before.scale);
        EXPECT_EQ(set.vertexArray[3 * 2 + static_cast<size_t>(c.axis)], axisOf(set.fibers[1].points[0], c.axis));
        EXPECT_EQ(set.boundsMin[static_cast<size_t>(c.axis)], lowest(set, c.axis));
    }
}

TEST(Alignment, MirrorTwiceRestoresAndEnlargeThenReduceLeavesNinetyNinePercent) {
    const FiberSet before = sample();
    FiberSet set = sample();
    applyAlignment(set, AlignOperation::MirrorY);
    applyAlignment(set, AlignOperation::MirrorY);
    for (size_t i = 0; i < set.fibers.size(); ++i)
        for (size_t k = 0; k < set.fibers[i].points.size(); ++k)
            EXPECT_NEAR(set.fibers[i].points[k].y, before.fibers[i].points[k].y, 1e-6f);

    applyAlignment(set, AlignOperation::EnlargeX);
    applyAlignment(set, AlignOperation::ReduceX);
    EXPECT_NEAR(extent(set, 0), 0.99f * extent(before, 0), 1e-5f);
    EXPECT_GT(std::abs(extent(set, 0) - extent(before, 0)), 0.01f);
}

TEST(Alignment, TwentyShiftsMoveOneWidthAndAStretchLengthensTheStep) {
    const FiberSet before = sample();
    const float width = extent(before, 0);
    FiberSet set = sample();
    for (int i = 0; i < 20; ++i) applyAlignment(set, AlignOperation::ShiftMinusX);
    EXPECT_NEAR(lowest(set, 0) - lowest(before, 0), width, 1e-5f);
    for (int i = 0; i < 20; ++i) applyAlignment(set, AlignOperation::ShiftPlusX);
    EXPECT_NEAR(lowest(set, 0), lowest(before, 0), 1e-5f);

    applyAlignment(set, AlignOperation::EnlargeX);
    const float start = lowest(set, 0);
    applyAlignment(set, AlignOperation::ShiftMinusX);
    EXPECT_NEAR(lowest(set, 0) - start, 1.1f * width / 20.0f, 1e-5f);
}

TEST(Alignment, EmptySetStaysEmpty) {
    for (const OpCase& c : kOps) {
        SCOPED_TRACE(c.name);
        FiberSet set;
        applyAlignment(set, c.op);
        EXPECT_EQ(set.fiberCount(), 0);
        EXPECT_TRUE(set.vertexArray.empty());
    }
}

TEST(Alignment, CommandLineNamesNameEachButtonOnce) {
    std::set<AlignOperation> seen;
    for (const OpCase& c : kOps) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(alignOperationNamed(c.name), c.op);
        EXPECT_EQ(alignOperationName(c.op), c.name);
        seen.insert(c.op);
    }
    EXPECT_EQ(seen.size(), 15u);
    for (const char* bad : {"", "flip", "shift x", "FLIP-X", "enlarge-w"}) EXPECT_FALSE(alignOperationNamed(bad));
}

TEST(Alignment, AffineMapMovesEveryPointAndKeepsTheView) {
    FiberSet set = sample();
    const FiberSet before = sample();
    applyAffine(set, {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 2, -1});
    const Vec3& p = before.fibers[1].points[2];
    const Vec3& q = set.fibers[1].points[2];
    EXPECT_FLOAT_EQ(q.x, 10.0f - p.y);
    EXPECT_FLOAT_EQ(q.y, p.x);
    EXPECT_FLOAT_EQ(q.z, 2.0f * p.z - 1.0f);
    EXPECT_EQ(set.center, before.center);
    EXPECT_EQ(set.scale, before.scale);
    EXPECT_EQ(set.vertexArray.back(), q.z);
}

}  // namespace
}  // namespace vardel
