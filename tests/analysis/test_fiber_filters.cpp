#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/fiber_filters.h"
#include "data/fiber_set.h"

namespace vardel {
namespace {

struct Measures {
    float length, fa, curvature;
};

// Fibers carrying the given measures (no points are needed by the range
// filters), with the ranges and histograms a load computes from them.
FiberSet setWith(const std::vector<Measures>& measures) {
    FiberSet set;
    for (const Measures& m : measures) {
        Fiber f;
        f.length = m.length;
        f.meanFA = m.fa;
        f.meanCurvature = m.curvature;
        set.fibers.push_back(f);
    }
    set.resetFiberFlags();
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    return set;
}

std::vector<uint8_t> passing(const FiberSet& set, const RangeFilterBounds& b) {
    FiberSet copy = set;
    applyRangeFilters(copy, b);
    return copy.passesFilter;
}

RangeFilterBounds fa(float low, float high) {
    RangeFilterBounds b;
    b.faLow = low;
    b.faHigh = high;
    return b;
}

RangeFilterBounds length(float low, float high) {
    RangeFilterBounds b;
    b.lengthLow = low;
    b.lengthHigh = high;
    return b;
}

RangeFilterBounds curvature(float low, float high) {
    RangeFilterBounds b;
    b.curvatureLow = low;
    b.curvatureHigh = high;
    return b;
}

using Flags = std::vector<uint8_t>;

// Lengths 8.1 .. 50.2: in single-precision steps 8.1 + (50.2 - 8.1) * 1
// is 50.1999969, below the longest fiber.
const std::vector<Measures> kFour = {
    {8.1f, 0.2f, 0.01f}, {20.0f, 0.4f, 0.02f}, {35.0f, 0.6f, 0.03f}, {50.2f, 0.8f, 0.05f}};

TEST(RangeFilters, WindowsOfEachMeasure) {
    const FiberSet set = setWith(kFour);
    const struct {
        const char* name;
        RangeFilterBounds bounds;
        Flags expected;
    } kCases[] = {
        {"start bounds keep the shortest and the longest", RangeFilterBounds{}, {1, 1, 1, 1}},
        {"drag stops keep everything", fa(-0.01f, 1.01f), {1, 1, 1, 1}},
        {"FA lower half removed", fa(0.5f, 1.0f), {0, 0, 1, 1}},
        // In float steps 0.2 + 0.6 * 0.33333331 is the float 0.4: a value
        // equal to lo passes. With the next float bound, 1/3, lo is one
        // unit above 0.4.
        {"FA value on the lower end passes", fa(std::nextafter(1.0f / 3.0f, 0.0f), 1.0f), {0, 1, 1, 1}},
        {"FA lower end one unit above the value", fa(1.0f / 3.0f, 1.0f), {0, 0, 1, 1}},
        {"FA lower above upper removes all", fa(0.8f, 0.2f), {0, 0, 0, 0}},
        {"length upper bound", length(0.0f, 0.5f), {1, 1, 0, 0}},
        {"curvature window", curvature(0.2f, 0.6f), {0, 1, 1, 0}},
        {"length bounds both at 1 keep the longest alone", length(1.0f, 1.0f), {0, 0, 0, 1}},
        {"length bounds both at 0 keep the shortest alone", length(0.0f, 0.0f), {1, 0, 0, 0}},
        {"FA bounds both at 1 keep the largest alone", fa(1.0f, 1.0f), {0, 0, 0, 1}},
        {"curvature upper bound just below 1 drops the largest", curvature(0.0f, 0.999f), {1, 1, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passing(set, c.bounds), c.expected);
    }
}

// The value a bound stands for: min + (max - min) * b in float, the ends
// pinned to the extremes.
TEST(RangeFilters, BoundValuesInFloatWithTheEndsOnTheExtremes) {
    const struct {
        const char* name;
        float min, max, bound, value;
    } kCases[] = {
        {"upper end: max, not 50.1999969", 8.1f, 50.2f, 1.0f, 50.2f},
        {"lower end", 8.1f, 50.2f, 0.0f, 8.1f},
        {"inside, in float", 8.1f, 50.2f, 0.3f, 8.1f + (50.2f - 8.1f) * 0.3f},
        {"past the upper end", 0.0f, 2.0f, 1.01f, 2.02f},
        {"past the lower end", 1.0f, 3.0f, -0.01f, 1.0f + 2.0f * -0.01f},
        {"all equal, any bound", 12.0f, 12.0f, 0.6f, 12.0f},
        {"all equal, upper end", 12.0f, 12.0f, 1.0f, 12.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangeFilterValue(c.min, c.max, c.bound), c.value);
    }
}

TEST(RangeFilters, FiltersCombineAndOnlyEverClear) {
    FiberSet set = setWith(kFour);
    RangeFilterBounds b = fa(0.3f, 1.0f);  // drops fiber 0
    b.lengthHigh = 0.7f;                   // drops fiber 3
    set.passesFilter = {0, 0, 0, 0};       // stale flags are replaced
    applyRangeFilters(set, b);
    EXPECT_EQ(set.passesFilter, (Flags{0, 1, 1, 0}));
}

// A measure that every fiber shares has min = max: the FA and curvature
// filters are skipped then, and the length window collapses onto the one
// length, which every fiber has.
TEST(RangeFilters, AMeasureWithoutSpreadRemovesNothing) {
    const FiberSet sameFa = setWith({{10, 0.5f, 0.01f}, {20, 0.5f, 0.02f}, {30, 0.5f, 0.03f}});
    const FiberSet sameCurvature = setWith({{10, 0.1f, 0.02f}, {20, 0.5f, 0.02f}, {30, 0.9f, 0.02f}});
    const FiberSet sameLength = setWith({{12, 0.1f, 0.01f}, {12, 0.5f, 0.02f}, {12, 0.9f, 0.03f}});
    EXPECT_EQ(passing(sameFa, fa(0.9f, 0.1f)), (Flags{1, 1, 1}));
    EXPECT_EQ(passing(sameCurvature, curvature(0.6f, 0.2f)), (Flags{1, 1, 1}));
    EXPECT_EQ(passing(sameLength, length(0.6f, 0.2f)), (Flags{1, 1, 1}));
    EXPECT_EQ(passing(sameLength, length(0.6f, 0.7f)), (Flags{1, 1, 1}));
    // The other filters still work on such a set.
    EXPECT_EQ(passing(sameFa, length(0.6f, 1.0f)), (Flags{0, 0, 1}));
}

TEST(RangeFilters, EmptySetIsFine) {
    FiberSet set;
    applyRangeFilters(set, fa(0.5f, 0.2f));
    EXPECT_TRUE(set.passesFilter.empty());
}

TEST(FilterDrag, BoundsMoveByDxOver200AndStopAtTheirLimits) {
    EXPECT_FLOAT_EQ(dragLowerBound(0.0f, 100.0f), 0.5f);
    EXPECT_FLOAT_EQ(dragLowerBound(0.5f, -20.0f), 0.4f);
    EXPECT_EQ(dragLowerBound(0.0f, -1.0f), -0.005f);
    EXPECT_EQ(dragLowerBound(0.0f, -10.0f), kLowestLowerBound);
    EXPECT_EQ(dragLowerBound(0.0f, -500.0f), -0.01f);
    EXPECT_FLOAT_EQ(dragLowerBound(0.9f, 100.0f), 1.4f);  // no stop upwards
    EXPECT_EQ(dragUpperBound(1.0f, 500.0f), 1.01f);
    EXPECT_EQ(dragUpperBound(1.0f, 500.0f), kHighestUpperBound);
    EXPECT_FLOAT_EQ(dragUpperBound(1.0f, -300.0f), -0.5f);  // nor downwards
}

// Points placed in the normalised space: with the bounding box of the
// corner fibers from (-1, -1, -1) to (1, 1, 1), center is 0 and scale
// 1 / 2.8, so normalised coordinates are the points / 2.8.
FiberSet planeSet(const std::vector<std::vector<Vec3>>& extra) {
    FiberSet set;
    const auto add = [&](const std::vector<Vec3>& points) {
        Fiber f;
        f.setPoints(points);
        set.fibers.push_back(f);
    };
    add({{-1, -1, -1}, {1, 1, 1}});
    for (const auto& points : extra) add(points);
    set.resetFiberFlags();
    set.computeNormalisation();
    return set;
}

TEST(SlicePlaneFilter, SliderPositionsBecomePlaneOffsets) {
    EXPECT_EQ(slicePlaneOffset(0), -0.5f);
    EXPECT_EQ(slicePlaneOffset(128), 0.0f);
    EXPECT_EQ(slicePlaneOffset(255), 127.0f / 256.0f);
}

TEST(SlicePlaneFilter, KeepsLargerXSmallerYLargerZ) {
    // Normalised, the single-point fibers below lie 0.1 from the middle on
    // one axis each.
    FiberSet set = planeSet({{{0.28f, 0, 0}}, {{-0.28f, 0, 0}},
                             {{0, 0.28f, 0}}, {{0, -0.28f, 0}},
                             {{0, 0, 0.28f}}, {{0, 0, -0.28f}},
                             {}});
    ASSERT_FLOAT_EQ(set.scale, 1.0f / 2.8f);
    // The normalised coordinate of 0.28 and of -0.28, as the filter maps it.
    const float plus = (0.28f - set.center[0]) * set.scale;
    const float minus = (-0.28f - set.center[0]) * set.scale;
    const struct {
        const char* name;
        float x, y, z;
        Flags expected;
    } kCases[] = {
        // fibers: corner diagonal, +x, -x, +y, -y, +z, -z, no points
        {"all planes at zero", 0.0f, 0.0f, 0.0f, {0, 1, 0, 0, 1, 1, 0, 1}},
        {"x plane only", 0.0f, 0.5f, -0.5f, {0, 1, 0, 1, 1, 1, 1, 1}},
        {"y plane only, the other way round", -0.5f, 0.0f, -0.5f, {0, 1, 1, 0, 1, 1, 1, 1}},
        {"z plane only", -0.5f, 0.5f, 0.0f, {0, 1, 1, 1, 1, 1, 0, 1}},
        {"points on a plane are kept", minus, plus, minus, {0, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        filterBySlicePlanes(set, c.x, c.y, c.z);
        EXPECT_EQ(set.visible, c.expected);
    }
}

// Sliders at 0 put every plane at -0.5: no normalised point (within about
// +-0.36) has y <= -0.5. With 1151 at 255 every fiber stays; hidden fibers
// that pass come back.
TEST(SlicePlaneFilter, SliderEdgeCasesHideAllOrShowAll) {
    FiberSet set = planeSet({{{0.5f, 0.2f, -0.3f}, {0.6f, 0.1f, 0.9f}}, {}});
    filterBySlicePlanes(set, slicePlaneOffset(0), slicePlaneOffset(0), slicePlaneOffset(0));
    EXPECT_EQ(set.visible, (Flags{0, 0, 1}));
    set.visible = {0, 0, 0};  // as "Hide" leaves them
    filterBySlicePlanes(set, slicePlaneOffset(0), slicePlaneOffset(255), slicePlaneOffset(0));
    EXPECT_EQ(set.visible, (Flags{1, 1, 1}));
}

// Over an image the planes stand on voxel slices through its affine, here
// stored left-to-right with x flipped and y and z swapped; the kept sides
// are counted along the image's own axes (i >= slice, j <= slice, k >=
// slice), whichever way they run in the world.
TEST(SlicePlaneFilter, ImagePlanesKeepTheirSidesAlongTheImagesAxes) {
    // i runs towards -x (2 mm), j towards +z (4 mm), k towards +y (0.5 mm):
    // powers of two, so that points on a plane map onto it exactly.
    const Affine voxelToWorld{-2, 0, 0, 40, 0, 0, 0.5, -10, 0, 4, 0, 5, 0, 0, 0, 1};
    const Affine worldToVoxel = *invert(voxelToWorld);
    const auto world = [&](double i, double j, double k) {
        const auto w = apply(voxelToWorld, i, j, k);
        return Vec3{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    };
    FiberSet set;
    const std::vector<std::vector<Vec3>> fibers = {
        {world(5, 5, 5), world(6, 4, 7)},  // inside the kept corner
        {world(5, 5, 5), world(3, 5, 5)},  // crosses the i plane to smaller i
        {world(5, 5, 5), world(5, 6, 5)},  // crosses the j plane to larger j
        {world(5, 5, 5), world(5, 5, 3.5)},  // crosses the k plane to smaller k
        {world(4, 5, 4)},                  // on all three planes
        {},
    };
    for (const auto& points : fibers) {
        Fiber f;
        f.setPoints(points);
        set.fibers.push_back(f);
    }
    set.resetFiberFlags();
    set.computeNormalisation();
    set.visible.assign(set.fibers.size(), 0);
    const struct {
        const char* name;
        std::array<int, 3> slice;
        Flags expected;
    } kCases[] = {
        {"planes at 4, 5, 4", {4, 5, 4}, {1, 0, 0, 0, 1, 1}},
        {"planes at the first and last slices", {0, 9, 0}, {1, 1, 1, 1, 1, 1}},
        {"i plane past the fibers", {7, 9, 0}, {0, 0, 0, 0, 0, 1}},
        {"j plane below them", {0, 3, 0}, {0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        filterByImageSlicePlanes(set, worldToVoxel, c.slice);
        EXPECT_EQ(set.visible, c.expected);
    }
}

}  // namespace
}  // namespace vardel
