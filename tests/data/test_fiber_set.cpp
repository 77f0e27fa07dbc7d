#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "data/fiber_set.h"
#include "data/line_tangents.h"

namespace vardel {
namespace {

Fiber fiberOf(std::vector<Vec3> points) {
    Fiber f;
    f.setPoints(points);
    f.computeCurvature();
    return f;
}

TEST(Fiber, SettingPointsStoresLengthAndDefaultSamples) {
    Fiber f;
    f.setPoints({{0, 0, 0}, {3, 4, 0}});
    EXPECT_EQ(f.pointCount, 2);
    EXPECT_EQ(f.length, 5.0f);
    ASSERT_EQ(f.samples.size(), 2u);
    EXPECT_EQ(f.samples[1].eigenvalues, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(f.samples[1].directions, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // New points always store their own length, replacing an edited one.
    f.length = 99.0f;
    EXPECT_EQ(f.lineLength(), 99.0f);
    FiberSample s;
    s.eigenvalues = {3, 2, 1};
    f.setPointsAndSamples({{0, 0, 0}, {0, 0, 2}, {0, 0, 3}}, {s, s, s});
    EXPECT_EQ(f.pointCount, 3);
    EXPECT_EQ(f.length, 3.0f);
    EXPECT_EQ(f.samples[2].eigenvalues, s.eigenvalues);
}

TEST(Fiber, LineLengthComputesWithoutStoringWhenLengthIsZero) {
    Fiber f;
    f.setPoints({{0, 0, 0}, {0, 6, 8}});
    f.length = 0.0f;
    EXPECT_EQ(f.lineLength(), 10.0f);
    EXPECT_EQ(f.length, 0.0f);
}

TEST(Fiber, CopyFromKeepsStoredLengthAndCopiesPointsAndSamples) {
    Fiber a = fiberOf({{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {4, 0, 1}});
    a.length = 42.0f;  // e.g. the length of the bundle an abstract line stands for
    a.meanFA = 0.5f;
    a.meanSpherical = 0.25f;
    a.samples[2].eigenvalues = {5, 4, 3};
    Fiber b = fiberOf({{9, 9, 9}});
    b.copyFrom(a);
    EXPECT_EQ(b.length, 42.0f);
    EXPECT_EQ(b.pointCount, 4);
    EXPECT_EQ(b.profileSize, 20);
    EXPECT_EQ(b.curvatureProfile, a.curvatureProfile);
    EXPECT_EQ(b.meanFA, 0.5f);
    EXPECT_EQ(b.meanSpherical, 0.25f);
    EXPECT_EQ(b.meanCurvature, a.meanCurvature);
    EXPECT_EQ(b.samples[2].eigenvalues, a.samples[2].eigenvalues);
    // Everything drawn from a fiber (vertex arrays, tangents, tube rings) is
    // built from its points, so equal points draw identically.
    ASSERT_EQ(b.points.size(), a.points.size());
    ASSERT_EQ(b.samples.size(), a.samples.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        EXPECT_EQ(b.points[k].x, a.points[k].x);
        EXPECT_EQ(b.points[k].y, a.points[k].y);
        EXPECT_EQ(b.points[k].z, a.points[k].z);
        EXPECT_EQ(b.samples[k].directions, a.samples[k].directions);
    }
}

TEST(FiberSet, NormalisationFitsTheLargestExtent) {
    FiberSet set;
    // An extent of 3.7 tells 1.4 as a float from 1.4 as a double.
    set.fibers = {fiberOf({{0, 0, -1}, {3.7f, 2, 1}}), fiberOf({{3, 1, 0}})};
    set.computeNormalisation();
    EXPECT_EQ(set.scale, 1.0f / (1.4f * 3.7f));
    EXPECT_EQ(set.center, (std::array<float, 3>{3.7f * 0.5f, 1, 0}));

    // All points on one spot: no extent to fit, so no scaling, centred there.
    set.fibers = {fiberOf({{7, -3, 2}}), fiberOf({{7, -3, 2}, {7, -3, 2}})};
    set.computeNormalisation();
    EXPECT_EQ(set.scale, 1.0f);
    EXPECT_EQ(set.center, (std::array<float, 3>{7, -3, 2}));

    set.fibers = {fiberOf({})};
    set.computeNormalisation();
    EXPECT_EQ(set.scale, 1.0f);
    EXPECT_EQ(set.center, (std::array<float, 3>{0, 0, 0}));
}

TEST(FiberSet, VertexArraysHoldEveryPointInFiberOrder) {
    FiberSet set;
    set.fibers = {fiberOf({{1, 2, 3}, {4, -5, 6}}), fiberOf({{-1, 0, 9}}), fiberOf({}),
                  fiberOf({{0, 0, 0}, {2, 2, 2}, {3, 3, 3}})};
    set.center = {7, 8, 9};
    set.scale = 0.5f;
    set.rebuildVertexArrays();
    // The normalisation stays as loaded: moved points move within the view.
    EXPECT_EQ(set.center, (std::array<float, 3>{7, 8, 9}));
    EXPECT_EQ(set.scale, 0.5f);
    EXPECT_EQ(set.firstVertex, (std::vector<int32_t>{0, 2, 3, 3}));
    EXPECT_EQ(set.vertexCounts, (std::vector<int32_t>{2, 1, 0, 3}));
    EXPECT_EQ(set.vertexArray,
              (std::vector<float>{1, 2, 3, 4, -5, 6, -1, 0, 9, 0, 0, 0, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(set.boundsMin, (std::array<float, 3>{-1, -5, 0}));
    EXPECT_EQ(set.boundsMax, (std::array<float, 3>{4, 3, 9}));
    EXPECT_TRUE(set.tangentArray.empty());  // built by the first lit draw
    set.buildTangentArray();
    EXPECT_EQ(set.tangentArray.size(), set.vertexArray.size());
    set.allocateColorArray();
    EXPECT_EQ(set.colorArray.size(), 4u * 6u);

    FiberSet empty;
    empty.rebuildVertexArrays();
    EXPECT_TRUE(empty.vertexArray.empty());
    EXPECT_EQ(empty.boundsMin, (std::array<float, 3>{FLT_MAX, FLT_MAX, FLT_MAX}));
    EXPECT_EQ(empty.boundsMax, (std::array<float, 3>{-FLT_MAX, -FLT_MAX, -FLT_MAX}));
}

TEST(FiberSet, TangentsAreCentralDifferencesWithFallbacks) {
    FiberSet set;
    set.fibers = {
        fiberOf({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 2, 0}}),
        fiberOf({{5, 5, 5}}),                       // one vertex
        fiberOf({{3, 3, 3}, {3, 3, 3}, {3, 5, 3}}),  // zero difference at the start
        fiberOf({{0, 0, 0}, {0, 3, 4}}),             // both ends share the segment
        fiberOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}),
    };
    set.rebuildVertexArrays();
    set.buildTangentArray();
    const float r = 1.0f / std::sqrt(8.0f) * 2.0f;  // (2, 2, 0) scaled to unit length
    const std::vector<float> expected = {
        1, 0, 0, 1, 0, 0, 1, 0, 0,  // third: P3 - P1 = 0, previous tangent
        0, 1, 0, 0, 1, 0,           //
        0, 0, 1,                    //
        0, 0, 1, 0, 1, 0, 0, 1, 0,  //
        0, 0.6f, 0.8f, 0, 0.6f, 0.8f,
        1, 0, 0, r, r, 0, 0, 1, 0,
    };
    ASSERT_EQ(set.tangentArray.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(set.tangentArray[k], expected[k], 1e-6f) << "component " << k;

    // The free function gives the same for lines outside a set.
    std::vector<float> out(set.vertexArray.size());
    computeLineTangents(set.vertexArray.data(), set.firstVertex.data(), set.vertexCounts.data(),
                        set.fiberCount(), out.data());
    EXPECT_EQ(out, set.tangentArray);
}

TEST(FiberSet, HistogramsDescribeTheThreeMeasures) {
    FiberSet set;
    for (int i = 0; i < 4; ++i) {
        Fiber f = fiberOf({{0, 0, 0}, {float(i + 1), 0, 0}});
        f.meanFA = 0.3f;
        f.meanCurvature = 0.02f;
        set.fibers.push_back(f);
    }
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    EXPECT_EQ(set.lengthMin, 1.0f);
    EXPECT_EQ(set.lengthMax, 4.0f);
    EXPECT_EQ(set.lengthBinCount, 50);
    EXPECT_FLOAT_EQ(set.lengthHistogram[0], 1.0f);
    EXPECT_FLOAT_EQ(set.lengthHistogram[49], 1.0f);  // the extra count for the longest
    EXPECT_EQ(set.faMin, 0.3f);
    EXPECT_EQ(set.faBinEdges[50], 0.3f + 0.0001f);
    EXPECT_EQ(set.faHistogram[49], 1.0f);
    EXPECT_EQ(set.faHistogram[0], 0.0f);
    EXPECT_EQ(set.curvatureHistogram[49], 1.0f);
    EXPECT_EQ(set.curvatureBinEdges[50], 0.02f + 0.0001f);
}

TEST(FiberSet, ResetFlagsSizesEveryFlagToTheFibers) {
    FiberSet set;
    set.fibers.resize(3);
    set.selected = {1};
    set.labels = {4, 4, 4, 4, 4};
    set.resetFiberFlags();
    EXPECT_EQ(set.selected, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(set.previousSelection, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(set.visible, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(set.passesFilter, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(set.labels, (std::vector<int32_t>{-1, -1, -1}));
}

}  // namespace
}  // namespace vardel
