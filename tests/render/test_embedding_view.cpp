/*
 * Unit tests for the pure helpers behind the 2D embedding view: the point size for each size mode,
 * the point colour and alpha from class and selection, whether a point is shown, how many
 * embedding entries have a fiber behind them, and where a pointer puts the lens centre. The size
 * tests rely on the histogram calls in measuredSet, which fill the min and max ranges that sizes
 * are scaled between.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "render/embedding_view.h"
#include "render/render_fixtures.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

// Three fibers whose measures spread over their ranges (smallest first,
// largest last) with the ranges the loader would compute.
FiberSet measuredSet() {
    FiberSet set;
    testing::fillSet(set, {testing::segment({0, 0, 0}, {1, 0, 0}, 3), testing::segment({0, 0, 0}, {2, 0, 0}, 3),
                           testing::segment({0, 0, 0}, {3, 0, 0}, 3)});
    const float fa[] = {0.25f, 0.5f, 0.75f};
    const float curvature[] = {0.0f, 1.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        set.fibers[i].meanFA = fa[i];
        set.fibers[i].meanCurvature = curvature[i];
    }
    set.computeLengthHistogram();
    set.computeFaHistogram();
    set.computeCurvatureHistogram();
    // All three points sit at the origin, because these tests only read sizes, colours and counts,
    // never positions.
    set.embedding = {{0, 0}, {0, 0}, {0, 0}};
    return set;
}

TEST(EmbeddingPointSize, MeasuresSpreadSizesFromTwoToTen) {
    const FiberSet set = measuredSet();
    ASSERT_FLOAT_EQ(set.lengthMin, 1.0f);
    ASSERT_FLOAT_EQ(set.lengthMax, 3.0f);
    struct Case {
        const char* name;
        int mode;
        std::array<float, 3> sizes;
    };
    // The expected sizes fit a linear map from the measure's range onto 2..10. Lengths 1, 2 and 3
    // over the range 1..3 give 2, 6 and 10. Curvatures 0, 1 and 4 over 0..4 give 2, 2 + 8 * 1/4 =
    // 4, and 10. Mode 7 falls back to the size of PointSizeNone.
    const Case cases[] = {
        {"none", PointSizeNone, {6, 6, 6}},
        {"length", PointSizeLength, {2, 6, 10}},
        {"FA", PointSizeFA, {2, 6, 10}},
        {"curvature", PointSizeCurvature, {2, 4, 10}},
        {"unknown mode", 7, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(embeddingPointSize(set, i, c.mode), c.sizes[i]) << "fiber " << i;
    }
}

TEST(EmbeddingPointSize, MeasureWithoutSpreadOrOutsideItsRangeStaysDrawable) {
    FiberSet set = measuredSet();
    for (Fiber& f : set.fibers) f.meanFA = 0.5f;
    set.computeFaHistogram();
    // Equal FA values leave a zero-width range, so every fiber gets kFlatMeasurePointSize instead
    // of a division by zero.
    ASSERT_EQ(set.faMin, set.faMax);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(embeddingPointSize(set, i, PointSizeFA), kFlatMeasurePointSize);

    // A range that no longer covers the values (measures changed since it was
    // computed) must not ask GL for a size of 0 or less.
    set.fibers[0].meanCurvature = -3.0f;
    // The values -3 and 40 lie outside the stored range 0..4, so the sizes clamp to the ends of
    // 2..10.
    set.fibers[2].meanCurvature = 40.0f;
    EXPECT_FLOAT_EQ(embeddingPointSize(set, 0, PointSizeCurvature), 2.0f);
    EXPECT_FLOAT_EQ(embeddingPointSize(set, 2, PointSizeCurvature), 10.0f);
}

TEST(EmbeddingPointColour, ClassColourWithSelectionAlpha) {
    FiberSet set = measuredSet();
    // Label -1 gives white. Label 95 reads palette entry 3. The selected fibers 0 and 2 are opaque
    // and fiber 1 gets 0.3. alphaFactor multiplies the alpha, so 0.3 * 0.5 gives 0.15.
    set.labels = {-1, 2, 95};
    set.selected = {1, 0, 1};
    const Rgb& two = classPalette().classColours[2];
    const Rgb& three = classPalette().classColours[3];
    struct Case {
        int fiber;
        float alphaFactor;
        std::array<float, 4> rgba;
    };
    const Case cases[] = {
        {0, 1.0f, {1, 1, 1, 1}},
        {1, 1.0f, {two[0], two[1], two[2], 0.3f}},
        {2, 1.0f, {three[0], three[1], three[2], 1.0f}},  // ids past the palette wrap
        {0, 0.5f, {1, 1, 1, 0.5f}},
        {1, 0.5f, {two[0], two[1], two[2], 0.15f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fiber);
        SCOPED_TRACE(c.alphaFactor);
        const std::array<float, 4> rgba = embeddingPointColour(set, c.fiber, c.alphaFactor);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(rgba[k], c.rgba[k]) << "component " << k;
    }
}

// Flags and labels shorter than the fiber list read as a fresh fiber's:
// shown, not selected, without a class.
TEST(EmbeddingPointColour, MissingFlagsReadAsAFreshFiber) {
    FiberSet set = measuredSet();
    set.labels = {4};
    set.selected = {1};
    set.visible = {0};
    // With the filter flags emptied, every fiber reads as passing the filter.
    set.passesFilter.clear();
    EXPECT_FALSE(embeddingPointShown(set, 0));
    EXPECT_TRUE(embeddingPointShown(set, 1));
    EXPECT_TRUE(embeddingPointShown(set, 2));
    const std::array<float, 4> rgba = embeddingPointColour(set, 2, 1.0f);
    // Fiber 2 has no label and no selection flag, so it is white at the unselected alpha of 0.3.
    EXPECT_EQ(rgba, (std::array<float, 4>{1, 1, 1, 0.3f}));

    set.visible = {1, 1, 1};
    // A visible fiber whose filter flag is 0 is still hidden.
    set.passesFilter = {1, 0, 1};
    EXPECT_FALSE(embeddingPointShown(set, 1));
}

TEST(EmbeddingPoints, OnlyEntriesWithAFiberAreDrawable) {
    FiberSet set = measuredSet();
    // The count is the smaller of the embedding size and the fiber count: 5 entries over 3 fibers
    // give 3.
    set.embedding.resize(5);
    EXPECT_EQ(drawableEmbeddingCount(set), 3);
    set.embedding.resize(2);
    EXPECT_EQ(drawableEmbeddingCount(set), 2);
    set.embedding.clear();
    EXPECT_EQ(drawableEmbeddingCount(set), 0);
}

// Region 2 of a 1000 x 800 window; the pointer is measured from the top-left.
TEST(LensCentre, PointerMapsToTheViewportSquare) {
    // The region spans x 400..1000 and y 200..800 in window pixels with y upwards, a 600-pixel
    // square centred on (700, 500). The pointer y is flipped as 800 - y. For example, (550, 450)
    // becomes (550, 350), which maps to ((550 - 700) / 300, (350 - 500) / 300) = (-0.5, -0.5).
    const Viewport region2{400, 200, 1000, 800};
    struct Case {
        Point2 pointer;
        Point2 centre;
    };
    const Case cases[] = {
        {{700, 300}, {0, 0}},
        {{400, 600}, {-1, -1}},
        {{1000, 0}, {1, 1}},
        {{550, 450}, {-0.5f, -0.5f}},
        {{850, 150}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pointer.x) + ", " + ::testing::PrintToString(c.pointer.y));
        const Point2 centre = lensCentre(region2, c.pointer);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x);
        EXPECT_FLOAT_EQ(centre.y, c.centre.y);
    }
}

}  // namespace
}  // namespace vardel
